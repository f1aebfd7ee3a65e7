// The Samba domain controller that tests/tools/samba_dc.py starts and runs the tests
// beside: its address, its log of searches, and a logon of one of its users.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

// The value of the fixture's variable `name` (PENNROVE_SAMBA_DC, ...); throws
// std::runtime_error when the tests run without the fixture.
std::string SambaFixture(const char* name);

// The searches the server has answered so far, one "LDAP Query:" line each in its log
// (the fixture's --log-searches).
int SambaSearches();

// Whether the server's log holds `text`.
bool SambaLogHolds(const std::string& text);

// The program run as a logon of `login` would run it: the login name by nss_wrapper,
// the home and data folders given, bound with that user's own Kerberos ticket, and
// /DOMAIN naming the server after `arguments`.
ProgramResult RunAsDomainUser(const std::string& login, const std::filesystem::path& home,
                              const std::filesystem::path& data, std::vector<std::string> arguments);
