// The program's entry: builds the main object from the command line and runs it once.
#include "main/form1.h"
#include "platform/command_line.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  TForm1 form(platform::CommandLineArguments(argc, argv), platform::ConsoleOutput(), {},
              platform::ErrorOutput());
  return form.RunJob();
}
