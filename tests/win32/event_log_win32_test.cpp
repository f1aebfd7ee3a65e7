// The event log on Windows. Wine accepts the source registration and the reports but
// keeps no entry that can be read back, so these tests check that every kind is
// reported without failing, also when the target computer cannot be reached.
#include <gtest/gtest.h>

#include <sstream>

#include "main/form1.h"
#include "platform/event_log.h"

namespace {

TEST(Win32EventLog, EveryKindIsReportedWithoutFailure) {
  for (const std::string target : {"", "\\\\no-such-host.invalid"}) {
    std::ostringstream out;
    TForm1 form({"pennrove"}, out, target);
    for (const char* kind : {"INFORMATION", "error", "Warning", "AUDITSUCCESS", "auditfailure", "NOTICE"}) {
      EXPECT_NO_THROW(form.LogEvent(kind, "pennrove test entry")) << kind << " to " << target;
      EXPECT_NO_THROW(form.LogEvent(kind, "")) << kind << " to " << target;
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Win32EventLog, OneWriterReportsRepeatedly) {
  platform::EventLogWriter writer("");
  EXPECT_NO_THROW(writer.Report(platform::EventType::Error, 2, "first"));
  EXPECT_NO_THROW(writer.Report(platform::EventType::Information, 1, "second"));
}

}  // namespace
