// The entry of pennrovew.exe, the program for scheduled tasks: the run of pennrove.exe,
// built for the windows subsystem so that no console window opens. With no console to
// show them, its lines go nowhere; every ERROR and WARNING still reaches the event log,
// and the exit status is the same.
#include <ostream>
#include <streambuf>

#include "main/form1.h"
#include "platform/command_line.h"

namespace {

// Takes every character and keeps none.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

int main(int argc, char** argv) {
  DiscardBuffer nowhere;
  std::ostream out(&nowhere);
  TForm1 form(platform::CommandLineArguments(argc, argv), out);
  return form.RunJob();
}
