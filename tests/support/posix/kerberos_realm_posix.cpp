#include <netdb.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/posix/kerberos_realm.h"
#include "support/posix/spawn.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kKdc = "/usr/sbin/krb5kdc";
constexpr const char* kKdbUtil = "/usr/sbin/kdb5_util";
constexpr const char* kKadmin = "/usr/sbin/kadmin.local";
constexpr const char* kKinit = "/usr/bin/kinit";
constexpr auto kToolTimeout = std::chrono::seconds(30);
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr const char* kMasterPassword = "pennrove-test-master";

// The names a directory client may ask a service ticket for when it reaches the
// server on 127.0.0.1: libldap names a loopback peer by the host's own name (as
// gethostname gives it, or canonicalised), other clients by the address's name.
std::set<std::string> ServiceHostNames() {
  std::set<std::string> names = {"localhost", "127.0.0.1"};
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    names.insert(host);
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
      if (found && found->ai_canonname) names.insert(found->ai_canonname);
      freeaddrinfo(found);
    }
  }
  return names;
}

std::string ClientConfig(int port) {
  const std::string kdc = "    kdc = 127.0.0.1:" + std::to_string(port) + "\n";
  return std::string("[libdefaults]\n    default_realm = ") + KerberosRealm::kRealm +
         "\n    rdns = false\n    dns_lookup_kdc = false\n    dns_lookup_realm = false\n"
         "    dns_canonicalize_hostname = false\n    udp_preference_limit = 1\n"
         "[realms]\n    " +
         KerberosRealm::kRealm + " = {\n" + kdc + "    }\n    " + KerberosRealm::kOtherRealm + " = {\n" +
         kdc + "    }\n";
}

std::string KdcConfig(const std::filesystem::path& folder, int port) {
  auto realm = [&](const std::string& name) {
    const std::string base = (folder / name).string();
    return "    " + name + " = {\n        database_name = " + base + ".db\n        key_stash_file = " + base +
           ".stash\n        acl_file = " + (folder / "kadm5.acl").string() + "\n    }\n";
  };
  return "[kdcdefaults]\n    kdc_ports = " + std::to_string(port) +
         "\n    kdc_tcp_ports = " + std::to_string(port) + "\n[realms]\n" + realm(KerberosRealm::kRealm) +
         realm(KerberosRealm::kOtherRealm) + "[logging]\n    kdc = FILE:" + (folder / "kdc.log").string() +
         "\n";
}

}  // namespace

struct KerberosRealm::Impl {
  TempDir folder;
  std::string config;
  std::string kdcConfig;
  std::string serviceKeytab;
  std::string logPath;
  int port = 0;
  pid_t kdc = -1;
  pid_t owner = getpid();

  std::map<std::string, std::string> ToolEnvironment() const {
    return {{"KRB5_CONFIG", config}, {"KRB5_KDC_PROFILE", kdcConfig}, {"KRB5RCACHETYPE", "none"}};
  }
  void Kadmin(const std::string& realm, const std::string& query) const {
    RunToCompletion({kKadmin, "-r", realm, "-q", query}, logPath, ToolEnvironment(), kToolTimeout,
                    "kadmin.local \"" + query + "\"");
  }
  std::string UserKeytab(const std::string& realm) const { return folder.sub(realm + ".user.keytab"); }
};

KerberosRealm::KerberosRealm() : impl_(std::make_unique<Impl>()) {
  Impl& k = *impl_;
  for (const char* tool : {kKdc, kKdbUtil, kKadmin, kKinit}) {
    if (!std::filesystem::exists(tool)) {
      throw std::runtime_error(std::string(tool) + " is not installed; scripts/install-deps.sh installs it");
    }
  }
  k.port = UnusedLoopbackPort();
  k.config = k.folder.sub("krb5.conf");
  k.kdcConfig = k.folder.sub("kdc.conf");
  k.serviceKeytab = k.folder.sub("ldap.keytab");
  k.logPath = k.folder.sub("kerberos.log");
  WriteFile(k.config, ClientConfig(k.port));
  WriteFile(k.kdcConfig, KdcConfig(k.folder.path(), k.port));
  WriteFile(k.folder.sub("kadm5.acl"), "");

  for (const char* realm : {kRealm, kOtherRealm}) {
    RunToCompletion({kKdbUtil, "create", "-s", "-r", realm, "-P", kMasterPassword}, k.logPath,
                    k.ToolEnvironment(), kToolTimeout, std::string("kdb5_util create ") + realm);
    k.Kadmin(realm, std::string("addprinc -randkey ") + kUser);
    k.Kadmin(realm, "ktadd -k " + k.UserKeytab(realm) + " " + kUser);
  }
  for (const std::string& host : ServiceHostNames()) {
    k.Kadmin(kRealm, "addprinc -randkey ldap/" + host);
    k.Kadmin(kRealm, "ktadd -k " + k.serviceKeytab + " ldap/" + host);
  }

  k.kdc = Spawn({kKdc, "-n", "-P", k.folder.sub("kdc.pid"), "-r", kRealm, "-r", kOtherRealm}, k.logPath,
                k.ToolEnvironment());
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!AcceptsConnections(k.port)) {
    int status = 0;
    if (WaitForExit(k.kdc, std::chrono::seconds(0), status)) {
      k.kdc = -1;
      throw std::runtime_error("krb5kdc ended at start:\n" + Log());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      EndChild(k.kdc, kStopTimeout);
      k.kdc = -1;
      throw std::runtime_error("krb5kdc did not accept connections:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

KerberosRealm::~KerberosRealm() {
  // A child forked by a test that exits normally runs this too: it must neither stop
  // the parent's KDC nor remove its folder.
  if (impl_->owner != getpid()) {
    (void)impl_.release();
    return;
  }
  EndChild(impl_->kdc, kStopTimeout);
}

const std::string& KerberosRealm::ConfigPath() const { return impl_->config; }

const std::string& KerberosRealm::ServiceKeytab() const { return impl_->serviceKeytab; }

std::map<std::string, std::string> KerberosRealm::ClientEnvironment() const {
  return {{"KRB5_CONFIG", impl_->config}, {"KRB5RCACHETYPE", "none"}};
}

void KerberosRealm::GetTicket(const std::string& cache, const std::string& realm,
                              std::chrono::seconds lifetime) const {
  if (cache.starts_with("DIR:")) std::filesystem::create_directories(cache.substr(4));
  std::map<std::string, std::string> environment = ClientEnvironment();
  environment["KRB5CCNAME"] = cache;
  RunToCompletion({kKinit, "-l", std::to_string(lifetime.count()) + "s", "-k", "-t", impl_->UserKeytab(realm),
                   std::string(kUser) + "@" + realm},
                  impl_->logPath, environment, kToolTimeout, "kinit into " + cache);
}

std::string KerberosRealm::Log() const {
  return ReadFile(impl_->logPath) + ReadFile(impl_->folder.path() / "kdc.log");
}

KerberosRealm& TestKerberosRealm() {
  static KerberosRealm realm;
  return realm;
}
