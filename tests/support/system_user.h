// The running user's logon name as the system's own account service gives it, for
// checking the program's answer against: the password database's name of the
// effective user (POSIX), GetUserNameW (Windows). UTF-8; empty when unknown.
#pragma once

#include <string>

std::string SystemUserName();
