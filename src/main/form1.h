// TForm1: the main object. It owns the components a run uses and the run-wide values,
// and RunJob drives one run of the program from the banner to its last line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "directory/directory.h"
#include "main/run_state.h"
#include "quibutil/quibutil.h"
#include "signature/line_buffer.h"

class TForm1 {
 public:
  // `arguments` is the whole command line, index 0 being the program. Lines go to
  // `out`. `eventLogTarget` names where event-log entries go (empty: the system's log).
  TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget = {});

  // Runs the program once and returns its exit status: 0 after help and after a
  // complete run, 1 after any "ERROR: " line.
  int RunJob();

  // Writes one event-log entry of the named kind; an unknown kind writes nothing.
  void LogEvent(const std::string& kind, const std::string& message);

  // Connects ADOConnection1 to the directory of RunState.Domain.
  void OpenDirectory();

  // One attribute of the current user's directory entry, or the empty text.
  std::string LookupAttribute(const std::string& name);

  // One signature line with its placeholders replaced by the user's values.
  std::u16string ExpandPlaceholders(const std::u16string& line);

  void DeployTemplate();
  void RewriteSignatureFiles();
  // Prints the outcome; returns false when nothing was extracted.
  bool ExtractSignature(const std::string& switchValue);
  void RemoveSignatureFiles(const std::string& name);

  std::string ReadOutlookVersion();
  void ApplyAccountSignatures();
  void UpdateCommonSettings();
  void RemoveSignatureSettings(const std::string& name);

  RunState State;
  TQuibUtil QuibUtil1;
  TDirectory ADOConnection1;
  LineBuffer memo1;

 private:
  void Print(const std::string& line);
  int Fail(const std::string& message);  // prints "ERROR: " + message, returns 1
  int RunUpdate();
  int RunRemove();

  std::ostream& out_;
  std::string eventLogTarget_;
};
