// TQuibUtil: the small utility component of the main object. It answers switch
// questions from the command line, knows the program's folder and the user's name, and
// closes running programs by executable name.
#pragma once

#include <chrono>
#include <cstddef>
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

  // Whether "/" + name was given, and with which value: an argument counts when its
  // name, up to its first ":" or its end, is "/" + name, ASCII letter case aside (so
  // "/VALUE-mailNickname:x" is no "VALUE-mail" and "/APPLYNOW" no "APPLY"). The value
  // form wins over the bare form, the last value form wins, and a bare form never
  // clears a value. The program itself (argument 0) is never a switch.
  SwitchResult FindSwitch(const std::string& name) const;

  // Whether `argument` is the switch "/" + name, written as FindSwitch matches it.
  static bool IsSwitch(const std::string& argument, const std::string& name);

  // The arguments after the program itself, as given.
  std::vector<std::string> Arguments() const;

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

  // Ends every process named `exeName` that runs when it is called (one started
  // meanwhile is left alone); returns even when a process refuses to go, and throws as
  // KillProcess when the running processes cannot be listed. Returns whether there was
  // any such process to end.
  bool KillAllProcesses(const std::string& exeName);

  // How many processes KillProcess has ended by force so far, after they did not close
  // when asked.
  std::size_t ForcedEnds() const { return forcedEnds_; }

 private:
  std::vector<std::string> arguments_;
  CloseWaits closeWaits_;
  // Asks the process `id` to close, waits, and ends it by force when it does not go.
  void EndProcess(std::uint32_t id);

  std::vector<std::uint32_t> givenUp_;  // processes that outlived a forced end
  std::size_t forcedEnds_ = 0;
};
