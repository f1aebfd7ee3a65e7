// The contract of the directory client (platform/ldap_client.h), the same for both
// builds, against the test directory server (support/slapd_server.h has its data).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ldap_client.h"
#include "support/slapd_server.h"

namespace {

using namespace std::chrono_literals;
using platform::LdapConnection;
using platform::LdapEntry;
using platform::LdapScope;

constexpr const char* kPeople = "ou=People,dc=corp,dc=example";

// The reason goes after the caller's own words, which name the server: it names
// neither the server nor the protocol again.
TEST(LdapClientContract, AnUnreachableServerFailsWithTheLibrarysReasonAlone) {
  const std::string address = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  LdapConnection connection;
  try {
    connection.Open(address, 5s);
    FAIL() << "opened " << address;
  } catch (const std::runtime_error& failure) {
    const std::string reason = failure.what();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find(address), std::string::npos) << reason;
    EXPECT_EQ(reason.find("ldap://"), std::string::npos) << reason;
  }
  EXPECT_THROW(connection.Search("", LdapScope::Base, "(objectClass=*)", {"namingContexts"}, 5s),
               std::runtime_error);
}

// The values of `name` in `entry` as the server sent them; none when it sent none.
std::vector<std::string> ValuesOf(const LdapEntry& entry, const std::string& name) {
  for (const platform::LdapAttribute& attribute : entry.attributes) {
    if (attribute.name == name) return attribute.values;
  }
  return {};
}

TEST(LdapClientContract, SearchesGiveEntriesWithTheValuesAsSent) {
  LdapConnection connection;
  connection.Open(TestDirectory().Address(), 5s);
  struct Case {
    const char* what;
    std::string base;
    LdapScope scope;
    std::string filter;
    std::vector<std::string> attributes;
    std::vector<std::pair<std::string, std::vector<std::string>>>
        expected;  // dn, values of the first attribute
  };
  const Case cases[] = {
      {"root entry",
       "",
       LdapScope::Base,
       "(objectClass=*)",
       {"namingContexts"},
       {{"", {"dc=corp,dc=example"}}}},
      {"names only",
       kPeople,
       LdapScope::Subtree,
       "(sAMAccountName=o'neill)",
       {},
       {{"cn=Jack ONeill,ou=People,dc=corp,dc=example", {}}}},
      {"several attributes",
       kPeople,
       LdapScope::Subtree,
       "(sAMAccountName=o'neill)",
       {"title", "sn"},
       {{"cn=Jack ONeill,ou=People,dc=corp,dc=example", {"Colonel"}}}},
      {"every value",
       kPeople,
       LdapScope::Subtree,
       "(cn=Current User)",
       {"description"},
       {{SlapdServer::kCurrentUserDn, {"first", "second"}}}},
      {"UTF-8 bytes",
       kPeople,
       LdapScope::Subtree,
       "(cn=Current User)",
       {"physicalDeliveryOfficeName"},
       {{SlapdServer::kCurrentUserDn, {"Z\xC3\xBCrich"}}}},
      {"binary bytes",
       kPeople,
       LdapScope::Subtree,
       "(cn=Current User)",
       {"jpegPhoto"},
       {{SlapdServer::kCurrentUserDn, {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13)}}}},
      {"attribute the entry lacks",
       kPeople,
       LdapScope::Subtree,
       "(sAMAccountName=o'neill)",
       {"telephoneNumber"},
       {{"cn=Jack ONeill,ou=People,dc=corp,dc=example", {}}}},
      {"no match", kPeople, LdapScope::Subtree, "(sAMAccountName=nobody-here)", {"title"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LdapEntry> entries = connection.Search(c.base, c.scope, c.filter, c.attributes, 10s);
    ASSERT_EQ(entries.size(), c.expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].dn, c.expected[i].first);
      if (c.attributes.empty()) {
        EXPECT_TRUE(entries[i].attributes.empty());
      } else {
        EXPECT_EQ(ValuesOf(entries[i], c.attributes.front()), c.expected[i].second);
      }
    }
  }
}

TEST(LdapClientContract, ARefusedSearchFails) {
  LdapConnection connection;
  connection.Open(TestDirectory().Address(), 5s);
  EXPECT_THROW(
      connection.Search("ou=Nowhere,dc=corp,dc=example", LdapScope::Subtree, "(objectClass=*)", {"cn"}, 10s),
      std::runtime_error);
}

}  // namespace
