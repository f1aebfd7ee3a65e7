#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "main/form1.h"
#include "platform/event_log.h"
#include "support/posix/data_home.h"
#include "support/syslog_receiver.h"

namespace {

std::string Prefix(int priority) {
  return "<" + std::to_string(priority) + ">Pennrove[" + std::to_string(getpid()) + "]: ";
}

TEST(LogEvent, WritesOneEntryPerKnownKindWithItsPriorityAndIdentifier) {
  const std::vector<std::tuple<std::string, int, int>> cases = {
      {"INFORMATION", 14, 1},  {"error", 11, 2},        {"Warning", 12, 3},
      {"AUDITSUCCESS", 86, 4}, {"auditfailure", 85, 5},
  };
  for (const auto& [kind, priority, identifier] : cases) {
    SyslogReceiver log;
    std::ostringstream out;
    TForm1 form({"pennrove"}, out, log.target());
    form.LogEvent(kind, "the message");
    EXPECT_EQ(log.Received(), std::vector<std::string>{Prefix(priority) + "event " +
                                                       std::to_string(identifier) + ": the message"})
        << kind;
  }
}

TEST(LogEvent, UnknownKindWritesNothingAndEmptyMessageIsKept) {
  SyslogReceiver log;
  std::ostringstream out;
  TForm1 form({"pennrove"}, out, log.target());
  form.LogEvent("NOTICE", "ignored");
  form.LogEvent("error", "");
  EXPECT_EQ(log.Received(), std::vector<std::string>{Prefix(11) + "event 2: "});
}

TEST(LogEvent, RefusedWriteIsIgnored) {
  std::ostringstream out;
  TForm1 form({"pennrove"}, out, "/nonexistent/pennrove-log-socket");
  EXPECT_NO_THROW(form.LogEvent("ERROR", "nobody listens"));
  EXPECT_EQ(out.str(), "");
}

// The writer says why an entry was not written: the socket it tried and the system's
// reason.
TEST(EventLogWriter, ARefusedEntryComesBackWithItsReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/pennrove-log-socket",
       "Could not write event 7 to /nonexistent/pennrove-log-socket: No such file or directory"},
      {std::string(200, 'x'),
       "Could not write event 7 to " + std::string(200, 'x') + ": the socket's name is too long"},
  };
  for (const auto& [target, reason] : cases)
    EXPECT_EQ(platform::EventLogWriter("Pennrove", target).Report(platform::EventType::Error, 7, "m"),
              reason);
}

TEST(RunJob, HelpWritesNoEventLogEntry) {
  SyslogReceiver log;
  std::ostringstream out;
  TForm1 form({"pennrove", "/?"}, out, log.target());
  EXPECT_EQ(form.RunJob(), 0);
  EXPECT_TRUE(log.Received().empty());
}

// Every "ERROR: " and "WARNING: " line of a run is also an entry of its kind, in the
// order printed, with the line's text after its prefix; a run with /PREVIEW writes none,
// not even for the lines that refuse the preview itself.
TEST(RunJob, EveryErrorAndWarningLineIsAnEntryExceptInAPreview) {
  DataHome home;
  const std::string acme = (home.data() / "acme").string();
  const std::string preview = "/PREVIEW:" + (home.home() / "preview").string();
  const std::string noOutlook = Prefix(12) + "event 3: Outlook is not installed";
  const std::string missing = Prefix(11) + "event 2: Could not find template file: " + acme + "/acme.htm";
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"pennrove", "/PATH:" + acme}, {noOutlook, missing}},
      {{"pennrove", "/APLY", "/PATH:" + acme},
       {Prefix(11) + "event 2: Unknown switch /APLY (did you mean /APPLY?)"}},
      {{"pennrove", "/USER:jdoe"}, {Prefix(11) + "event 2: /USER works only with /PREVIEW"}},
      {{"pennrove", "/DELETE:a/b"}, {Prefix(11) + "event 2: Invalid signature name: a/b"}},
      {{"pennrove", "/APLY", "/PATH:" + acme, preview}, {}},
      {{"pennrove", "/PREVIEW"}, {}},
      {{"pennrove", "/DELETE:acme", preview}, {}},
  };
  for (const auto& [arguments, entries] : cases) {
    SyslogReceiver log;
    std::ostringstream out;
    TForm1 form(arguments, out, log.target());
    EXPECT_EQ(form.RunJob(), 1);
    EXPECT_EQ(log.Received(), entries) << testing::PrintToString(arguments) << "\n" << out.str();
  }
}

}  // namespace
