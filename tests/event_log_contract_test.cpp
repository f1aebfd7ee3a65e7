// The contract of the event log writer (platform/event_log.h), the same for both
// builds: every report arrives as one entry of its type, identifier, source and
// message, one writer reporting any number of times; a log that cannot be reached
// changes nothing. The entries are read back where the platform allows (see
// support/event_log_reader.h); the Windows build runs these tests once more with Wine's
// event log trace on and looks for each message there (win32/windows_tests.cmake).
#include <gtest/gtest.h>

#include "platform/event_log.h"
#include "support/event_log_reader.h"

namespace {

using platform::EventType;

// What `log` received is `expected`, where the platform lets the test read it back.
void ExpectReceived(EventLogReader& log, const std::vector<EventLogEntry>& expected) {
  const auto received = log.Received();
  if (received) {
    EXPECT_EQ(*received, expected);
  }
}

TEST(EventLogContract, EveryReportArrivesAsOneEntry) {
  EventLogReader log;
  const std::vector<EventLogEntry> reports = {
      {EventType::Error, 2, "Pennrove", "event log contract: an error"},
      {EventType::Warning, 3, "Pennrove", "event log contract: a warning"},
      {EventType::Information, 1, "Pennrove", "event log contract: information"},
      {EventType::AuditSuccess, 4, "Pennrove", "event log contract: an audit success"},
      {EventType::AuditFailure, 5, "Pennrove", "event log contract: an audit failure"},
      {EventType::Error, 70000, "Pennrove",
       "Could not find Podpis \u0141\u00F3d\u017A \u041F\u0438\u0441\u044C\u043C\u043E"},
      {EventType::Information, 0, "Pennrove", ""},
  };
  {
    platform::EventLogWriter writer("Pennrove", log.target());
    for (const EventLogEntry& entry : reports)
      EXPECT_EQ(writer.Report(entry.type, entry.identifier, entry.message), "") << entry.message;
  }
  ExpectReceived(log, reports);
}

TEST(EventLogContract, AnEmptySourceNameIsPennrove) {
  EventLogReader log;
  EXPECT_EQ(platform::EventLogWriter("", log.target())
                .Report(EventType::Warning, 3, "event log contract: no source name"),
            "");
  ExpectReceived(log, {{EventType::Warning, 3, "pennrove", "event log contract: no source name"}});
}

// Report always returns normally: a refused, missing or unreachable log comes back as
// what was attempted and why (where the platform says so: Wine's event log takes every
// entry), and a writer of the same process that can reach its log still writes.
TEST(EventLogContract, ALogThatCannotBeReachedChangesNothing) {
  for (const std::string& target : {std::string("\\\\no-such-host.invalid"),
                                    std::string("/nonexistent/pennrove-log-socket"), std::string(200, 'x')}) {
    platform::EventLogWriter writer("Pennrove", target);
    for (const EventType type : {EventType::Error, EventType::Information}) {
      std::string failure;
      EXPECT_NO_THROW(failure = writer.Report(type, 2, "event log contract: nobody listens")) << target;
      if (!failure.empty()) {
        EXPECT_TRUE(failure.starts_with("Could not write event 2 to ")) << failure;
      }
    }
  }
  EventLogReader log;
  platform::EventLogWriter("Pennrove", log.target()).Report(EventType::Error, 2, "event log contract: after");
  ExpectReceived(log, {{EventType::Error, 2, "Pennrove", "event log contract: after"}});
}

}  // namespace
