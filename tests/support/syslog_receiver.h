// A stand-in for the system's log: a datagram socket of the test's own that collects
// what the program's event log writer sends.
#pragma once

#include <string>
#include <vector>

class SyslogReceiver {
 public:
  SyslogReceiver();
  ~SyslogReceiver();
  SyslogReceiver(const SyslogReceiver&) = delete;
  SyslogReceiver& operator=(const SyslogReceiver&) = delete;

  // Where writers send their entries.
  const std::string& target() const { return path_; }
  // Every datagram received since the last call. Waits for nothing: what a writer
  // sent is queued here by the time its send returns.
  std::vector<std::string> Received();

 private:
  std::string path_;
  int socket_ = -1;
};
