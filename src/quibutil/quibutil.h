// TQuibUtil: the small utility component of the main object. It answers switch
// questions from the command line, knows the program's folder and the user's name, and
// closes running programs by executable name.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/processes.h"

// The answer of one switch lookup.
struct SwitchResult {
  bool found = false;
  std::string value;

  bool operator==(const SwitchResult&) const = default;
};

// How long closing a program waits.
struct CloseWaits {
  std::chrono::milliseconds asked;   // for a program asked to close to go
  std::chrono::milliseconds forced;  // for a forced end to show
};

// The waits the program runs with; tests hand TQuibUtil shorter ones.
inline constexpr CloseWaits kCloseWaits{std::chrono::seconds(5), std::chrono::seconds(1)};

class TQuibUtil {
 public:
  // `arguments` is the whole argument list, index 0 being the program itself.
  explicit TQuibUtil(std::vector<std::string> arguments, CloseWaits closeWaits = kCloseWaits);

  // Whether "/" + name was given, and with which value (see find_switch.cpp).
  SwitchResult FindSwitch(const std::string& name) const;

  // The same for a switch named in full: an argument counts only when its name, up to
  // its first ":" or its end, is "/" + name (letter case ignored). For the "VALUE-"
  // switches, whose names are open-ended, so that "/VALUE-mailNickname:x" is no "VALUE-mail".
  SwitchResult FindWholeSwitch(const std::string& name) const;

  // The arguments after the program itself, as given.
  std::vector<std::string> Arguments() const;

  // The arguments (the program itself aside) that no switch of the program answers to,
  // in order: those that begin with none of the switch names as FindSwitch matches them
  // ("/APLY", or "c:\sig" without a switch) and are no "/VALUE-" switch.
  std::vector<std::string> UnknownSwitches() const;

  // The folder holding the running program, with its trailing separator; empty when
  // the program's path holds no separator. Computed afresh on every call.
  std::string StartDir() const;

  // The logon name of the user the program runs as; empty when it cannot be told.
  std::string CurrentUserName() const;

  // The same user in the "user@realm" form (see platform::UserPrincipalName).
  std::string CurrentUserPrincipalName() const;

  // Fills `list` afresh with the running processes, those named `exeName` only when it
  // is given (letter case ignored). Throws std::runtime_error with the reason when
  // that cannot start.
  void ListProcesses(std::vector<platform::ProcessEntry>& list, std::string_view exeName = {}) const;

  // Ends the first running process whose executable is named `exeName` (letter case
  // ignored): asks it to close, waits closeWaits.asked, then ends it by force and waits
  // closeWaits.forced. Returns whether such a process was found; throws
  // std::runtime_error with the reason when the running processes cannot be listed.
  bool KillProcess(const std::string& exeName);

  // Ends every running process named `exeName`; returns even when a process refuses to
  // go, and throws as KillProcess when the running processes cannot be listed. Returns
  // whether there was any such process to end.
  bool KillAllProcesses(const std::string& exeName);

 private:
  std::vector<std::string> arguments_;
  CloseWaits closeWaits_;
  std::vector<std::uint32_t> givenUp_;  // processes that outlived a forced end
};
