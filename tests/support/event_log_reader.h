// What the system's event log received from the event log writers of one test, read
// back where a program can read it. POSIX: a log socket of the test's own
// (SyslogReceiver), each datagram taken apart again. Windows: Wine keeps no entry that
// a program can read back, so there is nothing to read in the test process; the
// Windows build checks Wine's trace of each report instead (win32/windows_tests.cmake).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_log.h"

struct EventLogEntry {
  platform::EventType type;
  std::uint32_t identifier;
  std::string source;
  std::string message;

  bool operator==(const EventLogEntry&) const = default;
};

class EventLogReader {
 public:
  EventLogReader();
  ~EventLogReader();
  EventLogReader(const EventLogReader&) = delete;
  EventLogReader& operator=(const EventLogReader&) = delete;

  // The target to give platform::EventLogWriter.
  const std::string& target() const;
  // The entries received since the last call, in order; nothing when the platform
  // lets no program read them back.
  std::optional<std::vector<EventLogEntry>> Received();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
