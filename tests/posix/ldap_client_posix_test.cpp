// The POSIX directory client's bind: with a Kerberos ticket cache that cannot be used
// (here an empty file), the Kerberos bind fails and the connection falls back to an
// anonymous bind instead of failing; an unreachable server is reported in the
// library's own words; a server is reached by its IPv6 address in each written form.
// The SASL library loads no mechanism plug-in for a client without Kerberos
// credentials, and GSSAPI's alone for one with them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "directory/directory.h"
#include "platform/account.h"
#include "platform/ldap_client.h"
#include "support/posix/kerberos_realm.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LdapClientPosix, UnusableTicketCacheFallsBackToAnonymousBind) {
  TempDir folder;
  WriteFile(folder.path() / "krb5cc", "");
  ScopedEnvironment cache("KRB5CCNAME", "FILE:" + folder.sub("krb5cc"));
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"company"}));
  EXPECT_EQ(directory.ReadAttribute("company"), "Corp Example Ltd");
}

TEST(LdapClientPosix, UnreachableServerGivesLibldapsReason) {
  std::string address;
  EXPECT_EQ(UnreachableOpenReason(address), "Can't contact LDAP server") << address;
}

// An IPv6 server address works bracketed, with or without a port, and bare: "::1"
// (port 389, where nothing listens) fails as an unreachable server does, not as an
// address the client cannot read.
TEST(LdapClientPosix, ReachesServersByTheirIpv6Addresses) {
  const std::string ipv4 = TestDirectory().Address();
  const std::string port = ipv4.substr(ipv4.rfind(':') + 1);
  for (const std::string& address : {"[::1]:" + port, "[0:0:0:0:0:0:0:1]:" + port}) {
    platform::LdapConnection connection;
    connection.Open(address, std::chrono::seconds(5));
    const auto root = connection.Search("", platform::LdapScope::Base, "(objectClass=*)", {"namingContexts"},
                                        std::chrono::seconds(5));
    EXPECT_EQ(root.size(), 1u) << address;
  }
  std::string unreachable;
  const std::string reason = UnreachableOpenReason(unreachable);
  for (const char* address : {"::1", "[::1]"}) {
    platform::LdapConnection connection;
    try {
      connection.Open(address, std::chrono::seconds(5));
      ADD_FAILURE() << "opened " << address;
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(reason)) << address << ": " << failure.what();
    }
  }
}

// The libraries the loader's logs in `folder` say it loaded, as it names them: by path
// for the SASL plug-ins (".../sasl2/libgssapiv2.so"), by soname for the others.
std::set<std::string> LoadedLibraries(const std::filesystem::path& folder) {
  std::set<std::string> libraries;
  for (const auto& log : std::filesystem::directory_iterator(folder)) {
    std::istringstream lines(ReadFile(log.path()));
    for (std::string line; std::getline(lines, line);) {
      const auto file = line.find("file=");
      if (file != std::string::npos)
        libraries.insert(line.substr(file + 5, line.find_first_of(" \t[", file) - file - 5));
    }
  }
  return libraries;
}

// Whole runs, as the loader sees them: without credentials not one SASL plug-in is
// loaded, and with a ticket the GSSAPI plug-in alone, which binds.
TEST(LdapClientPosix, LoadsNoSaslPluginWithoutCredentialsAndOnlyGssapiWithThem) {
  const KerberosRealm& realm = TestKerberosRealm();
  const TempDir folder;
  realm.GetTicket("FILE:" + folder.sub("ticket"), KerberosRealm::kRealm, std::chrono::hours(1));
  struct Case {
    const char* what;
    std::string address;
    std::string cache;
    std::set<std::string> plugins;
  };
  const Case cases[] = {
      {"no credentials", TestDirectory().Address(), "FILE:" + folder.sub("missing"), {}},
      {"a ticket", KerberosTestDirectory().Address(), "FILE:" + folder.sub("ticket"), {"libgssapiv2.so"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = folder.sub("home" + std::to_string(++round));
    const std::string logs = folder.sub("loader" + std::to_string(round));
    std::filesystem::create_directories(logs);
    std::map<std::string, std::string> environment = realm.ClientEnvironment();
    environment.insert({{"HOME", home},
                        {"XDG_DATA_HOME", home + "/data"},
                        {"KRB5CCNAME", c.cache},
                        {"LD_DEBUG", "files"},
                        {"LD_DEBUG_OUTPUT", logs + "/ld"}});
    const ProgramResult result =
        RunProgram(PENNROVE_EXE,
                   {"/PATH:" + std::string(PENNROVE_SOURCE_DIR) + "/examples/acme", "/DOMAIN:" + c.address},
                   environment);
    EXPECT_EQ(result.exitCode, 0) << (result.lines.empty() ? "" : result.lines.back());
    std::set<std::string> plugins;
    for (const std::string& library : LoadedLibraries(logs)) {
      if (library.find("/sasl2/") != std::string::npos)
        plugins.insert(library.substr(library.rfind('/') + 1));
    }
    EXPECT_EQ(plugins, c.plugins);
  }
}

// One process whose first connection had no credentials to offer, and so loaded no
// SASL plug-in, still binds with Kerberos once the user has a ticket; a value of 64 KB,
// which the server's security layer sends in several packets, arrives whole.
TEST(LdapClientPosix, BindsWithKerberosOnceCredentialsAppearInTheSameProcess) {
  const KerberosRealm& realm = TestKerberosRealm();
  const std::string address = KerberosTestDirectory().Address();
  const TempDir folder;
  const std::map<std::string, std::string> client = realm.ClientEnvironment();
  std::vector<std::unique_ptr<ScopedEnvironment>> environment;  // each keeps its name's pointer
  for (const auto& [name, value] : client)
    environment.push_back(std::make_unique<ScopedEnvironment>(name.c_str(), value));
  environment.push_back(std::make_unique<ScopedEnvironment>("KRB5CCNAME", "FILE:" + folder.sub("ticket")));

  platform::LdapConnection anonymous;
  anonymous.Open(address, std::chrono::seconds(5));
  EXPECT_EQ(anonymous.AnonymousBindReason(), "no Kerberos credentials");

  realm.GetTicket("FILE:" + folder.sub("ticket"), KerberosRealm::kRealm, std::chrono::hours(1));
  platform::LdapConnection user;
  user.Open(address, std::chrono::seconds(5));
  EXPECT_EQ(user.AnonymousBindReason(), "");
  const auto entries = user.Search(SlapdServer::kBaseDn, platform::LdapScope::Subtree,
                                   "(sAMAccountName=" + platform::UserName() + ")", {"company", "street"},
                                   std::chrono::seconds(5));
  ASSERT_EQ(entries.size(), 1u);
  std::map<std::string, std::vector<std::string>> values;
  for (const platform::LdapAttribute& attribute : entries[0].attributes)
    values[attribute.name] = attribute.values;
  EXPECT_EQ(values["company"], std::vector<std::string>{"Corp Example Ltd"});
  EXPECT_EQ(values["street"], std::vector<std::string>{std::string(64 * 1024, 's')});
}

}  // namespace
