// A program started for one test under a file name of the test's choosing, standing in
// for the mail client: once it runs it waits to be asked to close, and then closes (or,
// stubborn, ignores the request). Ended by force, if still running, when the object
// goes.
//
// POSIX: a copy of pennrove_sleeper, which the request (SIGTERM) ends. Windows: a copy
// of window_app, whose hidden window the request (WM_CLOSE) closes; the constructor
// returns once the window exists.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

class StandInProcess {
 public:
  enum class Ending { Running, Closed, Terminated };

  // Copies the program to `executable` (creating its folder) and starts the copy.
  StandInProcess(const std::filesystem::path& executable, bool stubborn);
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  std::uint32_t id() const;

  // Waits at most `timeout` for the program to end and tells how it ended: Closed on
  // the request, Terminated by force (POSIX: SIGKILL; Windows: with the exit code the
  // process reported while running). Once it has ended, nothing of it is held any more.
  Ending WaitForEnd(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
