// A program started by a test, owned for the test's length: it is killed and collected
// when the owner goes, if it still runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `program` with `arguments` and waits until it prints its first line, so
  // that it is set up before the test acts on it.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t id() const { return static_cast<std::uint32_t>(id_); }

  // Whether it has ended (collecting it when so) within `timeout`.
  bool Ended(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // The signal that ended it, 0 when it exited or still runs.
  int EndingSignal() const { return signal_; }

 private:
  int id_ = -1;
  bool ended_ = false;
  int signal_ = 0;
};
