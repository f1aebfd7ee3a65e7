// RunOptions: the command line of one run, read and checked once. Every switch the
// program knows is looked up here and nowhere else; the stages of a run take what they
// need from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TQuibUtil;

// What a run does: one of these, decided by the switches in this order of precedence.
enum class RunMode {
  Extract,  // /EXTRACT: copy a deployed signature out as a template
  Remove,   // /DELETE: remove a deployed signature and the settings that name it
  Rules,    // /RULES: deploy the templates a rules file chooses for the user
  Update    // /PATH or the template beside the program: deploy one template
};

// Where a setting of a run came from: its switch, or a policy (see run_policy.h).
enum class SettingSource { CommandLine, MachinePolicy, UserPolicy };

// The mail clients a run works on: every one it finds, or the one /CLIENT names.
enum class MailClientChoice { Every, Outlook, Thunderbird };

struct RunOptions {
  bool help = false;     // /?, /help, -?, -h or --help
  bool version = false;  // --version
  RunMode mode = RunMode::Update;
  // The value of the switch that chose the mode (/EXTRACT, /DELETE, /RULES); empty for
  // an update.
  std::string modeValue;
  // Each switch that takes a value, when given: its value (empty when given bare).
  std::optional<std::string> path;
  std::optional<std::string> domain;
  std::optional<std::string> searchAttribute;
  std::optional<std::string> profile;
  std::optional<std::string> preview;
  std::optional<std::string> user;
  std::optional<std::string> log;  // /LOG: a file that takes every line, with its time
  // /PUBLISH: the folder that takes every selected user's signatures; /FILTER, the LDAP
  // filter that selects them; /BASEURL, the URL the folder is served at, for pictures
  // of the web forms named by URL.
  std::optional<std::string> publish;
  std::optional<std::string> filter;
  std::optional<std::string> baseUrl;
  // /DATE: with /PREVIEW, the local time the rules' windows are judged at, in minutes
  // (see LocalMinutes); none: the clock's.
  std::optional<std::int64_t> date;
  bool apply = false;
  bool reply = false;
  bool force = false;
  bool noClose = false;                               // /NOCLOSE: leave a running Outlook alone
  bool noPlainText = false;                           // /NOTXT: make no plain text from a web page
  bool perMailbox = false;                            // /PERMAILBOX: a copy of the template for each mailbox
  MailClientChoice client = MailClientChoice::Every;  // /CLIENT:outlook or /CLIENT:thunderbird

  // The value a /VALUE-<name> switch gives the placeholder `name` (letter case aside),
  // even empty; nothing when no such switch was given.
  std::optional<std::string> Value(const std::string& name) const;

  // The placeholder values by name, ASCII letters in lower case.
  std::map<std::string, std::string> values;

  // The settings a policy gave, by the switch's name ("PATH", "RULES", "APPLY", ...):
  // where each came from. A setting given and not named here came from the command line.
  std::map<std::string, SettingSource> fromPolicy;
};

// Reads the switches of `commandLine` into `options` (see TQuibUtil::FindSwitch for how
// an argument names a switch); /PREVIEW first, so that it is known even when the rest
// is refused. Unless help or the version is asked for, throws std::runtime_error,
// before anything is touched, on an argument that is none of the program's switches
// ("Unknown switch <argument>", with the nearest switch where one is close, or how to
// quote a value with blanks), on modes that exclude each other and on /REPLY without
// /APPLY or /FORCE, and on a /CLIENT that names neither "outlook" nor "thunderbird".
void ReadRunOptions(const TQuibUtil& commandLine, RunOptions& options);
