#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/posix/samba_domain.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

}  // namespace

std::string SambaFixture(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set: run through samba_dc.py");
  return value;
}

int SambaSearches() {
  const std::string log = ReadFile(SambaFixture("PENNROVE_SAMBA_LOG"));
  int count = 0;
  for (std::size_t at = 0; (at = log.find("LDAP Query: Duration", at)) != std::string::npos; ++at) ++count;
  return count;
}

bool SambaLogHolds(const std::string& text) {
  return ReadFile(SambaFixture("PENNROVE_SAMBA_LOG")).find(text) != std::string::npos;
}

ProgramResult RunAsDomainUser(const std::string& login, const std::filesystem::path& home,
                              const std::filesystem::path& data, std::vector<std::string> arguments) {
  arguments.push_back("/DOMAIN:" + SambaFixture("PENNROVE_SAMBA_DC"));
  const std::filesystem::path passwd = home / "passwd", group = home / "group";
  WriteFile(passwd, login + ":x:" + std::to_string(geteuid()) + ":" + std::to_string(getegid()) +
                        "::" + home.string() + ":/bin/sh\n");
  WriteFile(group, "users:x:" + std::to_string(getegid()) + ":\n");
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  return RunProgram(
      PENNROVE_EXE, arguments,
      {{"HOME", home.string()},
       {"XDG_DATA_HOME", data.string()},
       {"KRB5CCNAME", "FILE:" + SambaFixture("PENNROVE_SAMBA_TICKETS") + "/" + login},
       {"LD_PRELOAD", kNssWrapper},
       {"NSS_WRAPPER_PASSWD", passwd.string()},
       {"NSS_WRAPPER_GROUP", group.string()},
       {"NSS_WRAPPER_DISABLE_DEEPBIND", "1"},
       {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"}});
}
