// The kinds of lines a run writes to the event log, each with an identifier of its own
// in the program's message table, so that an administrator's filter or a SIEM can
// count directory outages, missing templates and refused command lines apart. The
// generic identifiers 1 to 5 stay for what has no kind of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

enum class EventKind : std::uint32_t {
  Information = 1,  // generic, by type
  Error = 2,
  Warning = 3,
  RunSummary = 100,            // Information: how a run ended
  DirectoryUnreachable = 101,  // Error: the directory could not be reached, or refused
  NoDirectoryEntry = 102,      // Error: the user is not in the directory
  TemplateMissing = 103,       // Error: the template file is not there
  TemplateRefused = 104,       // Error: the template holds what cannot be deployed
  RulesMalformed = 105,        // Error: the rules file cannot be used
  WriteFailed = 106,           // Error: a signature file or setting could not be written
  CommandLineRefused = 107,    // Error: an unknown switch or a mix of modes
  OutlookClosed = 108,         // Information: Outlook was asked to close
  OutlookEnded = 109,          // Warning: Outlook was ended by force
  PhotoIgnored = 110,          // Warning: the user's photo is too large or no picture
  ValueIgnored = 111,          // Warning: a directory value is too large
  OutlookNotInstalled = 112,   // Warning
  NoSignatureApplies = 113,    // Warning: no rules section applies to the user
  OutlookRunning = 114,        // Warning: /NOCLOSE left the settings for the next logon
  PolicyIgnored = 115,         // Warning: a policy value of an unknown name or the wrong type
};

// A failure of a known kind: its message is the text after "ERROR: ".
class RunFailure : public std::runtime_error {
 public:
  RunFailure(EventKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  EventKind Kind() const { return kind_; }

 private:
  EventKind kind_;
};
