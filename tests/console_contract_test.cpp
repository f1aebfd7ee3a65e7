// The contract of the console (platform/console.h), the same for both builds, read as a
// logon script reads a program's output: through a pipe. The program's lines arrive
// whole and in order, also from a run that ends right after its last line, and text
// beyond ASCII arrives as itself once decoded (on Windows the pipe carries the ANSI
// code page, which the test run sets to the Western one).
#include <gtest/gtest.h>

#include "support/program_home.h"
#include "support/run_program.h"

namespace {

TEST(ConsoleContract, EveryLineArrivesWholeInOrderAsItsText) {
  const ProgramHome home;
  for (const std::string name : {"acme", "Zo\u00EB Caf\u00E9 \u00C6r\u00F8 \u20AC"}) {
    SCOPED_TRACE(name);
    const ProgramResult result = RunProgram(PENNROVE_EXE, {"/DELETE:" + name}, home.Environment());
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(result.lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(result.lines.end() - 3, result.lines.end()),
              (std::vector<std::string>{"Removing " + name, "Removing files", "Signature Removed"}));
  }
}

}  // namespace
