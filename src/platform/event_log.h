// Writes entries to the operating system's event log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Event types, with the values the Windows event log gives them.
enum class EventType : std::uint16_t {
  Error = 1,
  Warning = 2,
  Information = 4,
  AuditSuccess = 8,
  AuditFailure = 16,
};

// One writer per use: the event source is registered on the first Report and
// deregistered when the writer is destroyed.
//
// Windows: RegisterEventSourceW(target or local computer, source) / ReportEventW with
// category 0, the process token's user SID, no binary data and the message as the one
// insertion string. POSIX: one syslog datagram per report to the socket `target` (default
// "/dev/log"), tagged with the source name (or "pennrove" when it is empty), with a
// priority that follows the type and the identifier in the text.
//
// Report never throws: a refused entry must not change what a run does. It returns why
// the entry was not written instead, for the callers that keep the reason.
class EventLogWriter {
 public:
  explicit EventLogWriter(std::string sourceName, std::string target = {});
  ~EventLogWriter();
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  // Returns empty when the log took the entry, else what was attempted and the
  // system's reason ("Could not write event <identifier> to <log>: <reason>").
  std::string Report(EventType type, std::uint32_t identifier, const std::string& message);

 private:
  struct Source;  // the registered source (Windows) or the socket (POSIX), owned
  std::string sourceName_;
  std::string target_;
  std::unique_ptr<Source> source_;  // made by the first Report, with or without the system's handle
  std::string registerFailure_;     // why the source could not be registered
};

}  // namespace platform
