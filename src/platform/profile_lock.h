// Whether a Mozilla application (Thunderbird) has a profile open.
#pragma once

#include <string>

namespace platform {

// Whether a running program holds the lock of the profile in `profileFolder`, as
// Thunderbird does from its start to its end; false when the folder holds no lock or
// only one that a program which ended left behind. Never fails: a lock that cannot be
// looked at counts as held. POSIX: another process holds a fcntl lock on
// ".parentlock", or the symbolic link "lock" names ("<address>:+<process id>") a
// process that runs. Windows: "parent.lock" exists and cannot be opened for lack of
// sharing (the holder opened it with none).
bool ProfileInUse(const std::string& profileFolder);

}  // namespace platform
