// Settings by policy: an administrator sets, for every run on a machine, the settings
// a logon script would otherwise give as switches, so that one task or script without
// arguments serves a whole fleet. Windows keeps them as the values of
// Software\Policies\Tamsworth\Pennrove below HKEY_LOCAL_MACHINE (Computer
// Configuration) and HKEY_CURRENT_USER (User Configuration), which Group Policy writes
// from the shipped administrative templates; POSIX as name=value lines of one file
// policy.ini in the machine's settings folder (see platform::SettingsFolder). Each value is named after the
// switch it stands for: PATH, RULES, DOMAIN, SEARCH, PROFILE (text) and APPLY, REPLY, FORCE, NOCLOSE (1 on, 0
// off).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/run_options.h"
#include "platform/registry.h"

// One value an administrator set.
struct PolicyValue {
  std::string name;  // the switch's name, upper case: "PATH", "APPLY", ...
  std::string text;  // a text setting's value
  bool on = false;   // an on-and-off setting's value
};

// The values of one place, in the order read, each known name once (the first), with
// a warning for each value that is ignored: of an unknown name or of the wrong type.
struct PolicyValues {
  SettingSource source = SettingSource::MachinePolicy;
  std::vector<PolicyValue> values;
  std::vector<std::string> warnings;  // the text after "WARNING: "
};

// The values of the policy key `path` below `root` (LocalMachine: machine policy,
// CurrentUser: user policy) of `registry`; none when the key is missing. Text settings
// take text values, on-and-off settings 32-bit integers 0 or 1.
PolicyValues ReadRegistryPolicy(platform::Registry& registry, platform::RegistryRoot root,
                                const std::string& path);

// The values of the policy file `path`: lines "NAME=value" (blanks around either and
// one pair of quotes around the value ignored), ";" or "#" comment lines and
// "[section]" lines ignored; the file is decoded as the defaults file is. None when it
// is missing; one that is too large or no regular file is one warning.
PolicyValues ReadPolicyFile(const std::string& path);

// Gives `options` the settings of `places` (the first place that gives a setting
// wins) that its command line did not give, and records where each came from. An
// update takes every setting; /DELETE only the profile; /EXTRACT none. A template by
// PATH or RULES counts as one setting: a command line with /PATH or /RULES takes
// neither from policy.
void ApplyPolicy(const std::vector<PolicyValues>& places, RunOptions& options);
