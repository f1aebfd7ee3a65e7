// slapd started as a child of the test process: configured by a slapd.conf of our own,
// loaded with slapadd before it starts, and run in the foreground with its statistics
// log ("-d stats") going to a file, from which searches are counted.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/account.h"
#include "support/posix/kerberos_realm.h"
#include "support/posix/spawn.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kSlapd = "/usr/sbin/slapd";
constexpr const char* kSlapadd = "/usr/sbin/slapadd";
constexpr const char* kSchemaFolder = "/etc/ldap/schema";
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kSignalTimeout = std::chrono::seconds(2);
// How many free ports the first start tries: a port is free when it is picked, but
// another process may take it before slapd binds it.
constexpr int kPortAttempts = 5;

// What slapd logs once it holds its listening socket.
constexpr const char* kStartedLine = "slapd starting";

// slapd ended at start because another process holds the port.
class PortTaken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether slapd's log of one start says that binding the port failed because it is in use.
bool PortInUse(const std::string& log) {
  return log.find("daemon: bind(") != std::string::npos &&
         log.find(" failed errno=" + std::to_string(EADDRINUSE) + " ") != std::string::npos;
}

// The Active Directory attributes the tests use that the standard schema lacks.
constexpr const char* kOwnSchema = R"(attributetype ( 1.3.6.1.4.1.99999.1.1 NAME 'sAMAccountName'
	EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
	SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.99999.1.2 NAME 'company'
	EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
	SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.99999.1.3 NAME 'department'
	EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
	SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.99999.1.4 NAME 'thumbnailPhoto'
	SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.99999.1.5 NAME 'proxyAddresses'
	EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
	SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
)";

// `kerberosOnly`: the server takes SASL GSSAPI binds for the test realm and refuses
// every operation on the directory's data from a client that has not authenticated,
// while its root entry stays readable by anyone, as Active Directory's is.
std::string Config(const std::filesystem::path& folder, bool kerberosOnly, const std::string& more) {
  const std::string schema = kSchemaFolder;
  return "include " + schema + "/core.schema\n" + "include " + schema + "/cosine.schema\n" + "include " +
         schema + "/inetorgperson.schema\n" + "include " + (folder / "pennrove.schema").string() + "\n" +
         "pidfile " + (folder / "slapd.pid").string() + "\n" + "argsfile " +
         (folder / "slapd.args").string() + "\n" +
         "modulepath /usr/lib/ldap\n"
         "moduleload back_mdb\n"
         "moduleload memberof\n" +
         (kerberosOnly ? std::string("sasl-realm ") + KerberosRealm::kRealm + "\n" : std::string()) +
         "access to * by * read\n" + more +
         "database mdb\n"
         "suffix \"dc=corp,dc=example\"\n"
         "rootdn \"cn=admin,dc=corp,dc=example\"\n" +
         (kerberosOnly ? "require authc\n" : "") + "directory " + (folder / "db").string() +
         "\n"
         "maxsize 16777216\n"
         "overlay memberof\n";
}

// The groups and the people the rules' conditions are tested on. Active Directory
// keeps each member's direct groups in its memberOf, as the memberof overlay does for
// changes made over LDAP; slapadd bypasses overlays, so the data carries the values the
// overlay would have written. "Sales Team" holds "Europe Sales", which holds the
// current user: a nested membership that memberOf does not show.
std::string GroupData(const std::string& userName) {
  const std::string people = ",ou=People,dc=corp,dc=example";
  const std::string groups = ",ou=Groups,dc=corp,dc=example";
  const auto person = [&](const std::string& dn, const std::string& cn, const std::string& login,
                          const std::string& department, const std::string& more) {
    return "dn: " + dn + "\nobjectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: " + cn +
           "\nsn: " + cn + "\ndisplayName: " + cn + "\nsAMAccountName: " + login +
           "\ndepartment: " + department + "\ntitle: " + department +
           " Adviser\ntelephoneNumber: +1 555 0110\n" + more + "\n";
  };
  const auto group = [&](const std::string& cn, const std::vector<std::string>& members,
                         const std::string& more) {
    std::string name = cn;
    std::erase(name, '\\');
    std::string entry = "dn: cn=" + cn + groups + "\nobjectClass: groupOfNames\ncn: " + name + "\n";
    for (const std::string& member : members) entry += "member: " + member + "\n";
    return entry + more + "\n";
  };
  return "dn: ou=Groups,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Groups\n\n"
         "dn: ou=Europe,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Europe\n\n" +
         group("Sales Team",
               {"cn=Europe Sales" + groups, "cn=Sid Sales" + people, "cn=Ivan Intern" + people,
                "cn=Kim (Sales)" + people},
               "") +
         group("Europe Sales", {"cn=Current User" + people, "cn=Eve Europe,ou=Europe,dc=corp,dc=example"},
               "memberOf: cn=Sales Team" + groups + "\n") +
         group("Support Desk", {"cn=Sue Support" + people}, "") +
         group("Interns", {"cn=Ivan Intern" + people}, "") +
         // A name with a comma, escaped in the DN, that a filter must carry intact.
         group("Sales\\, Outer", {"cn=Current User" + people}, "") +
         person("cn=Sid Sales" + people, "Sid Sales", "sid.sales", "Sales",
                "employeeNumber: " + userName + "\nmail: sid.sales@corp.example\nmemberOf: cn=Sales Team" +
                    groups + "\n") +
         person("cn=Sue Support" + people, "Sue Support", "sue.support", "Support",
                "mail: sue.support@corp.example\nmemberOf: cn=Support Desk" + groups + "\n") +
         person("cn=Ivan Intern" + people, "Ivan Intern", "ivan.intern", "Sales",
                "memberOf: cn=Sales Team" + groups + "\nmemberOf: cn=Interns" + groups + "\n") +
         // A DN with parentheses, which the filter of the groups' search must escape.
         person("cn=Kim (Sales)" + people, "Kim (Sales)", "kim.sales", "Sales",
                "memberOf: cn=Sales Team" + groups + "\n") +
         person("cn=Eve Europe,ou=Europe,dc=corp,dc=example", "Eve Europe", "eve.europe", "sales",
                "memberOf: cn=Europe Sales" + groups + "\n");
}

// The pictures the test data names, written into `folder` for the ldif form
// "attr:< file://path": the sample pictures, one over the photo size limit (a JPEG's
// header followed by padding to 1 MB and one byte) and bytes that are no picture.
void WritePictures(const std::filesystem::path& folder) {
  WriteFile(folder / "current.png", sample_pictures::Png());
  WriteFile(folder / "photo.jpg", sample_pictures::ProgressiveJpeg());
  WriteFile(folder / "thumbnail.jpg", sample_pictures::BaselineJpeg());
  std::string large = sample_pictures::BaselineJpeg();
  large.resize(1024 * 1024 + 1, '\0');
  WriteFile(folder / "large.jpg", large);
  WriteFile(folder / "garbage.bin", std::string("not a picture\0\xFF\xFE", 16));
}

// The test data; the ldif form "attr:: base64" carries the photo's non-UTF-8 bytes and
// the non-ASCII values, "attr:< file://path" the pictures WritePictures wrote.
std::string TestData(const std::string& userName, const std::filesystem::path& pictures) {
  const auto picture = [&](const char* name) { return "< file://" + (pictures / name).string(); };
  return "dn: dc=corp,dc=example\nobjectClass: dcObject\nobjectClass: organization\ndc: corp\no: Corp "
         "Example\n\n"
         "dn: ou=People,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: People\n\n"
         "dn: cn=Current User,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Current User\nsn: User\n"
         "sAMAccountName: " +
         userName +
         "\n"
         "telephoneNumber: +1 555 0100\ncompany: Corp Example Ltd\ndepartment: Quality\n"
         "displayName:: Wm/DqyBDdXJyZW50\n"  // "Zoë Current"
         "title: Signature Tester\nmail: current.user@corp.example\n"
         "proxyAddresses: SMTP:current.user@corp.example\n"
         "manager: cn=Mona Manager,ou=People,dc=corp,dc=example\n"
         "physicalDeliveryOfficeName:: WsO8cmljaA==\n"  // "Zürich"
         "description: first\ndescription: second\n"
         "info: " +
         std::string(64 * 1024 + 1, 'i') + "\n" +           // one byte over the bound of values
         "street: " + std::string(64 * 1024, 's') + "\n" +  // just within it
         "memberOf: cn=Europe Sales,ou=Groups,dc=corp,dc=example\n"
         "memberOf: cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example\n"
         "jpegPhoto:: /9j/4AAQSkZJRgABAQ==\n"  // FF D8 FF E0 00 10 "JFIF" 00 01 01
         "thumbnailPhoto:" +
         picture("current.png") +
         "\n\n"
         "dn: cn=Photo User,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Photo User\nsn: User\n"
         "uid: " +
         userName +
         "\ntitle: Photographer\n"
         "jpegPhoto:" +
         picture("photo.jpg") + "\nthumbnailPhoto:" + picture("thumbnail.jpg") +
         "\n\n"
         "dn: cn=Photo Limits,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Photo Limits\nsn: Limits\n"
         "employeeType: " +
         userName +
         "\ntitle: Oversized\n"
         "jpegPhoto:" +
         picture("large.jpg") + "\nthumbnailPhoto:" + picture("garbage.bin") +
         "\n\n"
         "dn: cn=Mona Manager,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Mona Manager\nsn: Manager\n"
         "displayName: Mona Manager\ntitle: Head of Quality\ntelephoneNumber: +1 555 0150\n\n"
         "dn: cn=Info Desk,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Info Desk\nsn: Desk\n"
         "displayName: Info Desk\nmail: info@corp.example\nproxyAddresses: SMTP:info@corp.example\n"
         "proxyAddresses: smtp:Hello@Corp.Example\ntelephoneNumber: +1 555 0111\ndepartment: Front Office\n"
         "manager: cn=Sam Boss,ou=People,dc=corp,dc=example\n\n"
         "dn: cn=Sam Boss,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Sam Boss\nsn: Boss\n"
         "displayName: Sam Boss\ntitle: Head of Front Office\n\n"
         "dn: cn=Zoe Shared,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Zoe Shared\nsn: Shared\n"
         "displayName:: Wm/DqyBTaGFyZWQ=\n"                     // "Zoë Shared"
         "proxyAddresses:: U01UUDp6b8OrQGNvcnAuZXhhbXBsZQ==\n"  // "SMTP:zoë@corp.example"
         "telephoneNumber: +1 555 0112\n\n"
         "dn: cn=Jack ONeill,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Jack ONeill\nsn: ONeill\n"
         "sAMAccountName: o'neill\ntitle: Colonel\n\n"
         "dn: cn=Ann Star,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Ann Star\nsn: Star\n"
         "sAMAccountName: ann*(x\ntitle: Star and Paren\ntelephoneNumber: +1 555 0102\n\n"
         "dn: cn=Annie,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Annie\nsn: Annie\n"
         "sAMAccountName: annie\ntitle: Not Ann\ntelephoneNumber: +1 555 0103\n\n"
         "dn: cn=Back Slash,ou=People,dc=corp,dc=example\n"
         "objectClass: inetOrgPerson\nobjectClass: extensibleObject\ncn: Back Slash\nsn: Slash\n"
         "sAMAccountName: back\\slash\ntitle: Backslash\n\n" +
         GroupData(userName);
}

}  // namespace

struct SlapdServer::Impl {
  TempDir folder;
  std::map<std::string, std::string> environment;  // the Kerberos server's keytab and realm
  std::string config;
  std::string logPath;
  int port = 0;
  std::string address;
  pid_t child = -1;
  bool paused = false;
  pid_t owner = getpid();  // the test process; a forked child leaves the server alone
};

SlapdServer::SlapdServer(Access access) : SlapdServer(access, {}) {}

SlapdServer::SlapdServer(Access access, const Extras& extras) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  const bool kerberosOnly = access == Access::KerberosOnly;
  if (kerberosOnly) {
    const KerberosRealm& realm = TestKerberosRealm();
    s.environment = realm.ClientEnvironment();
    s.environment["KRB5_KTNAME"] = realm.ServiceKeytab();
  }
  if (!std::filesystem::exists(kSlapd) || !std::filesystem::exists(kSlapadd)) {
    throw std::runtime_error(std::string("slapd is not installed (") + kSlapd +
                             "); scripts/install-deps.sh installs it");
  }
  const std::string userName = platform::UserName();
  if (userName.empty()) throw std::runtime_error("the test account's name cannot be told");
  s.config = s.folder.sub("slapd.conf");
  s.logPath = s.folder.sub("slapd.log");
  std::filesystem::create_directory(s.folder.path() / "db");
  WriteFile(s.folder.path() / "pennrove.schema", kOwnSchema);
  WriteFile(s.config, Config(s.folder.path(), kerberosOnly, extras.config));
  WritePictures(s.folder.path());
  WriteFile(s.folder.path() / "data.ldif", TestData(userName, s.folder.path()) + "\n" + extras.ldif);

  RunToCompletion({kSlapadd, "-q", "-f", s.config, "-l", s.folder.sub("data.ldif")}, s.logPath, s.environment,
                  kStartTimeout, "slapadd loading the test data");
  for (int attempt = 1;; ++attempt) {
    s.port = UnusedLoopbackPort();
    s.address = "127.0.0.1:" + std::to_string(s.port);
    try {
      Start();
      return;
    } catch (const PortTaken&) {
      if (attempt == kPortAttempts) throw;
    }
  }
}

SlapdServer::~SlapdServer() {
  // A child forked by a test that exits normally runs this too: it must neither stop
  // the parent's server nor remove its folder.
  if (impl_->owner != getpid()) {
    (void)impl_.release();
    return;
  }
  Stop();
}

const std::string& SlapdServer::Address() const { return impl_->address; }

std::string SlapdServer::Log() const { return ReadFile(impl_->logPath); }

const std::string& SlapdServer::LogPath() const { return impl_->logPath; }

int SlapdServer::ProcessId() const { return impl_->child; }

// Ready once slapd has logged that it holds the port (so a listener of another process
// cannot pass for it) and accepts connections on it.
void SlapdServer::Start() {
  Impl& s = *impl_;
  if (s.child > 0) return;
  const std::size_t logStart = Log().size();
  // The same port on the IPv6 loopback too, for the IPv6 forms of a server address.
  const std::string urls = "ldap://" + s.address + "/ ldap://[::1]:" + std::to_string(s.port) + "/";
  s.child = Spawn({kSlapd, "-f", s.config, "-h", urls, "-d", "stats"}, s.logPath, s.environment);
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (Log().find(kStartedLine, logStart) == std::string::npos || !AcceptsConnections(s.port)) {
    int status = 0;
    if (waitpid(s.child, &status, WNOHANG) == s.child) {
      s.child = -1;
      const std::string log = Log();
      if (PortInUse(log.substr(logStart))) {
        throw PortTaken("slapd could not listen on " + s.address + ", which another process holds:\n" + log);
      }
      throw std::runtime_error("slapd ended at start:\n" + log);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Stop();
      throw std::runtime_error("slapd did not accept connections:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void SlapdServer::Stop() {
  Impl& s = *impl_;
  if (s.child <= 0) return;
  Resume();
  EndChild(s.child, kStopTimeout);
  s.child = -1;
}

namespace {

// A signal reaches every thread of the server only some time after kill() returns;
// waits until the kernel reports the process in the wanted state (stopped or not), and
// throws when it does not get there in time.
void WaitUntilStopped(pid_t process, bool stopped) {
  const auto deadline = std::chrono::steady_clock::now() + kSignalTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string stat = ReadFile("/proc/" + std::to_string(process) + "/stat");
    const auto state = stat.rfind(") ");
    if (state != std::string::npos && state + 2 < stat.size() && (stat[state + 2] == 'T') == stopped) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("slapd (process " + std::to_string(process) + ") did not " +
                           (stopped ? "stop" : "continue") + " within " +
                           std::to_string(std::chrono::seconds(kSignalTimeout).count()) + " s");
}

}  // namespace

void SlapdServer::Pause() {
  Impl& s = *impl_;
  if (s.child <= 0 || s.paused) return;
  if (kill(s.child, SIGSTOP) != 0)
    throw std::runtime_error(std::string("cannot freeze slapd: ") + strerror(errno));
  s.paused = true;
  WaitUntilStopped(s.child, true);
}

void SlapdServer::Resume() {
  Impl& s = *impl_;
  if (s.child <= 0 || !s.paused) return;
  if (kill(s.child, SIGCONT) != 0)
    throw std::runtime_error(std::string("cannot resume slapd: ") + strerror(errno));
  s.paused = false;
  WaitUntilStopped(s.child, false);
}

SlapdServer& TestDirectory() {
  static SlapdServer server;
  return server;
}

SlapdServer& KerberosTestDirectory() {
  static SlapdServer server(SlapdServer::Access::KerberosOnly);
  return server;
}

int UnusedLoopbackPort() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    throw std::runtime_error("no free loopback port");
  }
  close(listener);
  return ntohs(address.sin_port);
}
