#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "main/form1.h"
#include "support/posix/data_home.h"
#include "support/syslog_receiver.h"

namespace {

std::string Prefix(int priority) {
  return "<" + std::to_string(priority) + ">pennrove[" + std::to_string(getpid()) + "]: ";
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
}

TEST(RunJob, HelpWritesNoEventLogEntry) {
  SyslogReceiver log;
  std::ostringstream out;
  TForm1 form({"pennrove", "/?"}, out, log.target());
  EXPECT_EQ(form.RunJob(), 0);
  EXPECT_TRUE(log.Received().empty());
}

// A missing template is the one failure an administrator also finds in the event log;
// a preview leaves no trace there either.
TEST(RunJob, MissingTemplateWritesOneErrorEntryExceptInAPreview) {
  DataHome home;
  const std::string acme = (home.data() / "acme").string();
  const std::string entry = Prefix(11) + "event 2: Could not find template file: " + acme + "/acme.htm";
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"pennrove", "/PATH:" + acme}, {entry}},
      {{"pennrove", "/PATH:" + acme, "/PREVIEW:" + (home.home() / "preview").string()}, {}},
  };
  for (const auto& [arguments, entries] : cases) {
    SyslogReceiver log;
    std::ostringstream out;
    TForm1 form(arguments, out, log.target());
    EXPECT_EQ(form.RunJob(), 1);
    EXPECT_EQ(log.Received(), entries) << testing::PrintToString(arguments);
  }
}

}  // namespace
