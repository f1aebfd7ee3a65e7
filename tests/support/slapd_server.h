// A real directory server for the tests and benchmarks: OpenLDAP's slapd on 127.0.0.1
// and a free port (another one when another process takes the port before slapd binds
// it), with a throwaway database folder, a configuration of our own and known test
// data. One server serves the whole test process: TestDirectory() starts
// it on first use and it is stopped, and its folder removed, when the process ends.
// Nothing is skipped: when slapd is missing or cannot start, TestDirectory() throws
// std::runtime_error carrying the server's log, and the test that asked fails.
//
// A second server, KerberosTestDirectory(), holds the same data and behaves as Active
// Directory does: its root entry answers anyone, but it refuses every other search
// from a client that has not bound with SASL GSSAPI (Kerberos) against the realm of
// TestKerberosRealm() (support/posix/kerberos_realm.h), which it starts too.
//
// The Windows test run cannot start slapd: it uses the servers that
// scripts/test-windows.sh runs natively (pennrove_test_directory), named by the
// variables PENNROVE_TEST_DIRECTORY (address) and PENNROVE_TEST_DIRECTORY_LOG (its
// log), and PENNROVE_TEST_KERBEROS_DIRECTORY and PENNROVE_TEST_KERBEROS_DIRECTORY_LOG.
// TestDirectory() and KerberosTestDirectory() throw when they are missing, and Stop,
// Start, Pause and Resume throw there, so the tests that need them belong to the
// POSIX suite.
//
// The server holds the schema core, cosine and inetorgperson plus our own small schema
// of the Active Directory attributes the tests use (sAMAccountName, company,
// department, proxyAddresses; EQUALITY caseIgnoreMatch; thumbnailPhoto, binary). Its root entry announces the
// naming context dc=corp,dc=example and is readable anonymously, as is everything else. Entries below
// ou=People,dc=corp,dc=example (classes inetOrgPerson and extensibleObject):
//
//   cn=Current User   sAMAccountName = the account the tests run as (platform::UserName)
//                     telephoneNumber "+1 555 0100", company "Corp Example Ltd",
//                     department "Quality", displayName "Zoë Current" (UTF-8),
//                     title "Signature Tester", mail "current.user@corp.example",
//                     physicalDeliveryOfficeName "Zürich", description with two
//                     values "first" and "second", jpegPhoto with bytes that are not
//                     UTF-8 (nor a whole picture), thumbnailPhoto the sample PNG
//                     (support/sample_pictures.h)
//                     manager Mona Manager, proxyAddresses "SMTP:current.user@corp.example"
//   cn=Mona Manager   displayName "Mona Manager", title "Head of Quality", telephoneNumber
//                     "+1 555 0150"
//   cn=Info Desk      a shared mailbox: mail "info@corp.example", proxyAddresses
//                     "SMTP:info@corp.example" and "smtp:Hello@Corp.Example", displayName
//                     "Info Desk", telephoneNumber "+1 555 0111", department "Front
//                     Office", manager Sam Boss
//   cn=Sam Boss       displayName "Sam Boss", title "Head of Front Office"
//   cn=Zoe Shared     proxyAddresses "SMTP:zoë@corp.example" (no mail: slapd's is
//                     ASCII only), displayName "Zoë Shared" (UTF-8),
//                     telephoneNumber "+1 555 0112"
//   cn=Photo User     uid = the same account, title "Photographer", jpegPhoto the sample
//                     progressive JPEG, thumbnailPhoto the sample baseline JPEG
//   cn=Photo Limits   employeeType = the same account, title "Oversized", jpegPhoto
//                     over 1 MB (a JPEG header and padding), thumbnailPhoto bytes that
//                     are no picture
//   cn=Jack ONeill    sAMAccountName "o'neill", title "Colonel", no telephoneNumber
//   cn=Ann Star       sAMAccountName "ann*(x", title "Star and Paren",
//                     telephoneNumber "+1 555 0102"
//   cn=Annie          sAMAccountName "annie", title "Not Ann", telephoneNumber "+1 555 0103"
//   cn=Back Slash     sAMAccountName "back\slash", title "Backslash"
//
// The server loads the memberof overlay (the memberOf attribute, as Active Directory
// keeps each member's direct groups) but not the in-chain matching rule, which it
// evaluates as undefined: a search by it finds nothing. Groups below
// ou=Groups,dc=corp,dc=example (groupOfNames) and the people the rules are tried on:
//
//   cn=Sales Team     members Europe Sales (a group), Sid Sales, Ivan Intern, Kim (Sales)
//   cn=Europe Sales   members Current User and Eve Europe; itself in Sales Team
//   cn=Support Desk   member Sue Support
//   cn=Interns        member Ivan Intern
//   cn=Sales\, Outer  member Current User (a comma in the name)
//   Current User      memberOf Europe Sales and Sales\, Outer (direct groups only)
//   cn=Sid Sales      sAMAccountName "sid.sales", department "Sales", employeeNumber =
//                     the test account (so /SEARCH:employeeNumber finds the test
//                     account here: the same user after a move to Sales)
//   cn=Sue Support    "sue.support", department "Support"
//   cn=Ivan Intern    "ivan.intern", department "Sales", in Sales Team and Interns
//   cn=Kim (Sales)    "kim.sales", department "Sales", in Sales Team
//   cn=Eve Europe     "eve.europe", below ou=Europe,dc=corp,dc=example, department
//                     "sales", in Europe Sales
#pragma once

#include <memory>
#include <string>

class SlapdServer {
 public:
  static constexpr const char* kBaseDn = "dc=corp,dc=example";
  static constexpr const char* kCurrentUserDn = "cn=Current User,ou=People,dc=corp,dc=example";

  enum class Access { Anyone, KerberosOnly };

  explicit SlapdServer(Access access = Access::Anyone);  // prepares the folder and the data, then Start()s
  // More for a server of a test's own (POSIX only): entries after the test data (LDIF,
  // which may name the pictures of PictureFolder() as "attr:< file://...") and
  // global configuration lines (a size limit).
  struct Extras {
    std::string ldif;
    std::string config;
  };
  SlapdServer(Access access, const Extras& extras);
  ~SlapdServer();  // Stop()s and removes the folder
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  // "127.0.0.1:<port>", as the program's "DOMAIN" switch takes it. The port stays the
  // same across Stop() and Start().
  const std::string& Address() const;

  // How many searches the server has received since it first started (counted from
  // its access log, which is written before each search is answered).
  int SearchCount() const;
  // The same, of the searches below kBaseDn only (the reading of the root entry left
  // out): the searches for users' entries.
  int EntrySearchCount() const;

  // The running server's process id, whose processor time the benchmarks read; -1
  // when it is not running (and always in the Windows test run, whose servers run
  // outside it).
  int ProcessId() const;

  // Everything the server has logged so far, and the file it logs to.
  std::string Log() const;
  const std::string& LogPath() const;

  // Ends the server (open connections break). Does nothing when it is not running.
  void Stop();
  // Starts it again on the same port with the same data; returns once it accepts
  // connections. Throws std::runtime_error with the log when it does not come up.
  void Start();
  // Freezes the running server (SIGSTOP): connections are still accepted by the
  // system but never answered, as with a hung server. Resume() lets it go on. Both
  // return once the server is frozen or running again, and throw std::runtime_error
  // when it does not get there within 2 seconds.
  void Pause();
  void Resume();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The shared servers of this test process, each started on first use: one that
// answers anyone, and one that answers only clients bound with Kerberos.
SlapdServer& TestDirectory();
SlapdServer& KerberosTestDirectory();

// A loopback TCP port on which nothing listens at the moment of the call.
int UnusedLoopbackPort();

// The reason TDirectory::Open gives for a loopback address where nothing listens;
// empty when Open unexpectedly succeeded. `address` receives the address tried.
std::string UnreachableOpenReason(std::string& address);
