// The directory lookup against a real slapd (see support/slapd_server.h for its data).
#include "directory/directory.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "directory/ldap_filter.h"
#include "platform/account.h"
#include "platform/paths.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"
#include "text/utf8.h"

namespace {

using namespace std::string_literals;

// One row of the lookup table. An empty `expected` covers several outcomes (no entry, no such
// attribute, a value that does not count as text), so `what` goes into the trace to tell failing
// rows apart.
struct LookupCase {
  const char* what;
  std::string attribute;
  std::string searchAttribute;
  std::string userName;  // "" stands for the account the tests run as
  std::string expected;
  bool searchesEntry;  // false: the search attribute is refused before any search
};

// Each case fetches the entry asking for its one attribute: what one search per
// placeholder gives.
TEST(DirectoryLookup, TableOfLookups) {
  // Other tests use this server too, so its search counter is meaningful only as a difference
  // between two readings.
  SlapdServer& server = TestDirectory();
  TDirectory directory;
  directory.Open(server.Address());
  const std::string me = platform::UserName();
  // The hexadecimal escape ends at the "r", which is no hex digit. A letter from a to f there
  // would be swallowed into the byte.
  const std::string zurich = "Z\xC3\xBCrich";  // the program's text is UTF-8 on every platform

  // The last row needs the `s` suffix: it keeps the NUL, so the name is two characters longer than
  // `me`. Cut at the NUL, it would equal `me` and find the title "Signature Tester" instead of
  // nothing. The size rows sit on both sides of the bound: 64 * 1024 = 65536 bytes come back
  // whole, one byte more reads as empty.
  const LookupCase cases[] = {
      {"present attribute", "telephoneNumber", "sAMAccountName", "", "+1 555 0100", true},
      {"attribute name in other letter case", "TELEPHONENUMBER", "samaccountname", "", "+1 555 0100", true},
      {"attribute of our own schema", "company", "sAMAccountName", "", "Corp Example Ltd", true},
      {"UTF-8 value as it is", "physicalDeliveryOfficeName", "sAMAccountName", "", zurich, true},
      {"attribute the entry lacks", "facsimileTelephoneNumber", "sAMAccountName", "", "", true},
      {"attribute the server does not know", "noSuchAttribute", "sAMAccountName", "", "", true},
      {"empty name gives the DN", "", "sAMAccountName", "", SlapdServer::kCurrentUserDn, true},
      {"dn gives the DN", "dn", "sAMAccountName", "", SlapdServer::kCurrentUserDn, true},
      {"two values", "description", "sAMAccountName", "", "", true},
      {"binary value", "jpegPhoto", "sAMAccountName", "", "", true},
      {"value one byte over 64 KB", "info", "sAMAccountName", "", "", true},
      {"value of 64 KB", "street", "sAMAccountName", "", std::string(64 * 1024, 's'), true},
      {"no matching entry", "telephoneNumber", "sAMAccountName", "nobody-here", "", true},
      {"wrong search attribute", "telephoneNumber", "mail", "", "", true},
      {"blank in attribute", "telephone Number", "sAMAccountName", "", "", true},
      {"blank attribute", " ", "sAMAccountName", "", "", true},
      {"comma in attribute", "title,mail", "sAMAccountName", "", "", true},
      {"quote in attribute", "title'", "sAMAccountName", "", "", true},
      {"attribute starting with a digit", "1title", "sAMAccountName", "", "", true},
      {"filter text as search attribute", "title", "sAMAccountName=*)(cn", "", "", false},
      {"empty search attribute", "title", "", "", "", false},
      {"quote in user name", "title", "sAMAccountName", "o'neill", "Colonel", true},
      {"user name matched without letter case", "title", "sAMAccountName", "O'NEILL", "Colonel", true},
      {"entry without telephoneNumber", "telephoneNumber", "sAMAccountName", "o'neill", "", true},
      {"star and paren in user name", "title", "sAMAccountName", "ann*(x", "Star and Paren", true},
      {"star is no wildcard", "title", "sAMAccountName", "ann*", "", true},
      {"lone star matches nobody", "title", "sAMAccountName", "*", "", true},
      {"backslash in user name", "title", "sAMAccountName", "back\\slash", "Backslash", true},
      {"NUL does not cut the user name", "title", "sAMAccountName", me + "\0x"s, "", true},
  };
  // All rows share one open directory, so each fetch also has to replace what the row before it
  // left behind.
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Read again for each row and after Open, so the read of the root entry made while opening is
    // not counted.
    const int before = server.SearchCount();
    // The result is not checked, because some rows match no entry or are refused. A refusal must
    // still return normally: an exception here would fail the test.
    directory.ReadEntry(c.searchAttribute, c.userName.empty() ? me : c.userName, {c.attribute});
    EXPECT_EQ(directory.ReadAttribute(c.attribute), c.expected);
    // A malformed attribute name such as "title,mail" still costs one search, since the entry may
    // exist all the same. Only a malformed search attribute stops the search, as it would become
    // part of the filter.
    EXPECT_EQ(server.SearchCount() - before, c.searchesEntry ? 1 : 0);
  }
}

// The entry fetched once with every name gives each attribute exactly what a search
// for it alone gives, attributes the server returns only when named included.
TEST(DirectoryLookup, OneFetchAnswersAsOneSearchPerAttribute) {
  SlapdServer& server = TestDirectory();
  TDirectory directory;
  directory.Open(server.Address());
  const std::string me = platform::UserName();
  // The list mixes spellings that differ only in case, two names of one attribute (surname and
  // sn), the DN under three names, and malformed names. In one combined request none of them may
  // spoil or hide the answer to another.
  const std::vector<std::string> names = {"telephoneNumber",
                                          "TELEPHONENUMBER",
                                          "company",
                                          "physicalDeliveryOfficeName",
                                          "facsimileTelephoneNumber",
                                          "noSuchAttribute",
                                          "",
                                          "dn",
                                          "DN",
                                          "description",
                                          "jpegPhoto",
                                          "telephone Number",
                                          "title,mail",
                                          "title",
                                          "mail",
                                          "displayName",
                                          "entryUUID",
                                          "createTimestamp",
                                          "surname",
                                          "sn"};
  // Keys compare by exact letter case, so "telephoneNumber" and "TELEPHONENUMBER" keep separate
  // answers.
  std::map<std::string, std::string> alone;
  for (const std::string& name : names) {
    // True means that the entry was found, not that the attribute has a value, so it holds for
    // "noSuchAttribute" and "title,mail" as well.
    ASSERT_TRUE(directory.ReadEntry("sAMAccountName", me, {name}));
    alone[name] = directory.ReadAttribute(name);
  }
  // These checks keep the comparison below from passing merely because both sides are empty.
  EXPECT_FALSE(alone["entryUUID"].empty()) << "an operational attribute is returned when named";
  EXPECT_FALSE(alone["createTimestamp"].empty());
  EXPECT_EQ(alone["title"], "Signature Tester");

  // Taken after the single fetches, so that the difference covers the combined fetch and the reads
  // after it. A result of 1 shows that ReadAttribute answers from the fetched entry without going
  // back to the server.
  const int before = server.SearchCount();
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", me, names));
  for (const std::string& name : names) EXPECT_EQ(directory.ReadAttribute(name), alone[name]) << name;
  EXPECT_EQ(directory.ReadAttribute(names.front()), alone[names.front()]) << "asked again";
  EXPECT_EQ(server.SearchCount() - before, 1);
  EXPECT_EQ(directory.ReadAttribute("department"), "") << "a name the fetch did not ask for";
}

// Every value of an attribute, and the user's groups: memberOf, joined with the named
// groups whose SID the entry's tokenGroups holds (the test server has neither, so the
// direct groups stand, the nested "Sales Team" not among them); one read of the entry,
// and one search for the named groups, which finds every group they name.
TEST(DirectoryLookup, ReadsEveryValueAndTheGroupsWithTwoMoreSearches) {
  SlapdServer& server = TestDirectory();
  TDirectory directory;
  directory.Open(server.Address());
  ASSERT_TRUE(
      directory.ReadEntry("sAMAccountName", platform::UserName(), {"description", "memberOf", "jpegPhoto"}));
  EXPECT_EQ(directory.ReadValues("description"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(directory.ReadValues("DESCRIPTION"), directory.ReadValues("description"));
  EXPECT_TRUE(directory.ReadValues("jpegPhoto").empty()) << "no text";
  EXPECT_TRUE(directory.ReadValues("title").empty()) << "not asked for";
  const std::vector<std::string> direct = {"cn=Europe Sales,ou=Groups,dc=corp,dc=example",
                                           "cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example"};
  const int before = server.SearchCount();
  EXPECT_EQ(directory.ReadGroups(), direct);
  EXPECT_EQ(server.SearchCount() - before, 1);
  EXPECT_FALSE(directory.NamedGroupsFound()) << "no names, no search for them";
  EXPECT_EQ(directory.ReadGroups({{"sales team", "Interns", "Nobody's Group"}, {}}), direct);
  EXPECT_EQ(server.SearchCount() - before, 3);
  EXPECT_EQ(directory.NamedGroupsFound(),
            (std::vector<std::string>{"cn=Sales Team,ou=Groups,dc=corp,dc=example",
                                      "cn=Interns,ou=Groups,dc=corp,dc=example"}));

  ASSERT_FALSE(directory.ReadEntry("sAMAccountName", "nobody", {"memberOf"}));
  EXPECT_TRUE(directory.ReadGroups({{"Interns"}, {}}).empty());
  EXPECT_FALSE(directory.NamedGroupsFound());
  EXPECT_EQ(server.SearchCount() - before, 4) << "no entry, no search for its groups";
}

// The naming context follows from a DNS name of two labels or more, with or without
// a port; from nothing else, which leaves the base to the server's root entry.
TEST(DirectoryOpen, NamingContextFollowsFromTheDomainsDnsNameOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"corp.example", "DC=corp,DC=example"},
      {"Corp.Example.", "DC=Corp,DC=Example"},
      {"eu.corp-1.example:389", "DC=eu,DC=corp-1,DC=example"},
      {"CORP", ""},  // a NetBIOS domain name
      {"localhost:389", ""},
      {"127.0.0.1", ""},
      {"127.0.0.1:389", ""},
      {"[::1]:389", ""},
      {"corp.example:", ""},
      {"corp.example:ldap", ""},
      {"corp..example", ""},
      {".corp.example", ""},
      {"corp_1.example", ""},
      {"corp example.com", ""},
      {"dc=corp,dc=example", ""},
      {"", ""},
      {std::string(64, 'a') + ".example", ""},
      {std::string(63, 'a') + ".example", "DC=" + std::string(63, 'a') + ",DC=example"},
  };
  for (const auto& [domain, base] : cases) EXPECT_EQ(DomainNamingContext(domain), base) << domain;
}

// A server without defaultNamingContext (this one) answers with namingContexts to the
// one read of its root entry that asks for both.
TEST(DirectoryOpen, ReadsTheRootEntryOnce) {
  SlapdServer& server = TestDirectory();
  // Requests that earlier tests left queued at a frozen server reach its log late:
  // counting starts once the log has stood still for a moment.
  for (std::size_t size = 0; size != server.Log().size();) {
    // The size is noted before the pause and compared after it. If the log grows from 500 to 620
    // during the pause, another round follows; if it still holds 620 after the next one, the loop
    // ends.
    size = server.Log().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // SearchCount includes reads of the root entry and EntrySearchCount does not, so the difference
  // is the root reads alone. It is computed anew at each call.
  const auto rootReads = [&] { return server.SearchCount() - server.EntrySearchCount(); };
  const int before = rootReads();
  TDirectory directory;
  directory.Open(server.Address());
  // A second read made to fall back on namingContexts would give 2 here.
  EXPECT_EQ(rootReads() - before, 1);
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"title"}));
  EXPECT_EQ(directory.ReadAttribute("title"), "Signature Tester") << "searched below the announced context";
}

// Only a text value that counts as empty for its size alone is named, and only when
// it was asked for.
TEST(DirectoryLookup, NamesTheAttributesWhoseValuesAreOverTheBound) {
  TDirectory directory;
  EXPECT_TRUE(directory.OversizedAttributes().empty()) << "not open";
  directory.Open(TestDirectory().Address());
  // Each name tests a different reason: info is over the bound, street is exactly at it,
  // description has two values, jpegPhoto is binary and title is ordinary. Only the first may be
  // reported, and as "info" although it was asked for as "INFO".
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(),
                                  {"INFO", "street", "description", "jpegPhoto", "title"}));
  EXPECT_EQ(directory.OversizedAttributes(), std::vector<std::string>{"info"});
  // The new fetch must clear the list left by the previous one.
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"street", "title"}));
  EXPECT_TRUE(directory.OversizedAttributes().empty()) << "info was not asked for";
}

// Photos keep their bytes as the server sent them, from the same one search as the
// text values, and are never text.
TEST(DirectoryLookup, BinaryValuesKeepTheirBytes) {
  TDirectory directory;
  EXPECT_EQ(directory.ReadBinaryAttribute("thumbnailPhoto"), "") << "not open";
  directory.Open(TestDirectory().Address());
  ASSERT_TRUE(
      directory.ReadEntry("sAMAccountName", platform::UserName(), {"thumbnailPhoto", "JPEGPHOTO", "title"}));
  EXPECT_EQ(directory.ReadBinaryAttribute("thumbnailPhoto"), sample_pictures::Png());
  // The length is given because the bytes contain NULs: built from the pointer alone, the string
  // would end after the first 4 of its 13 bytes. The name is also read in another letter case than
  // it was fetched in.
  EXPECT_EQ(directory.ReadBinaryAttribute("jpegphoto"),
            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13));
  EXPECT_EQ(directory.ReadAttribute("thumbnailPhoto"), "") << "no text";
  EXPECT_EQ(directory.ReadBinaryAttribute("title"), "Signature Tester");
  // The entry does have a mail value, but this fetch did not ask for it. The DN, which
  // ReadAttribute gives as text, is not available as a binary value.
  for (const char* name : {"mail", "noSuchAttribute", "dn", "", "thumbnail Photo"})
    EXPECT_EQ(directory.ReadBinaryAttribute(name), "") << name;
  // The same user name is now looked up through uid, and the picture held from the earlier fetch
  // must give way to the one this search finds.
  ASSERT_TRUE(directory.ReadEntry("uid", platform::UserName(), {"jpegPhoto"}));
  EXPECT_EQ(directory.ReadBinaryAttribute("jpegPhoto"), sample_pictures::ProgressiveJpeg());
}

// A user without an entry is reported by a false result, not an exception, and afterwards even the
// empty name, which otherwise gives the DN, reads as empty.
TEST(DirectoryLookup, NoEntryForTheUserIsNoFailure) {
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  EXPECT_FALSE(directory.ReadEntry("sAMAccountName", "nobody-here", {"title"}));
  EXPECT_EQ(directory.ReadAttribute("title"), "");
  EXPECT_EQ(directory.ReadAttribute(""), "");
}

// A run closes the connection once it has asked everything, before its file work; what
// it read stays, and the server is asked nothing more.
TEST(DirectoryLookup, ClosedConnectionKeepsWhatWasRead) {
  SlapdServer& server = TestDirectory();
  TDirectory directory;
  directory.Open(server.Address());
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"title", "thumbnailPhoto"}));
  const int searches = server.EntrySearchCount();
  directory.Close();
  EXPECT_EQ(directory.ReadAttribute("title"), "Signature Tester");
  EXPECT_EQ(directory.ReadBinaryAttribute("thumbnailPhoto"), sample_pictures::Png());
  EXPECT_THROW(directory.ReadEntry("sAMAccountName", platform::UserName(), {"title"}), std::runtime_error);
  EXPECT_EQ(server.EntrySearchCount(), searches);
}

// Reading without a connection is harmless, but fetching without one throws, so a caller cannot
// mistake a directory that is not open for a missing user.
TEST(DirectoryLookup, UnopenedDirectoryGivesEmptyTextAndFetchesNothing) {
  TDirectory directory;
  EXPECT_EQ(directory.ReadAttribute("title"), "");
  EXPECT_THROW(directory.ReadEntry("sAMAccountName", platform::UserName(), {"title"}), std::runtime_error);
}

TEST(DirectoryOpen, UnreachableServerEndsTheRunWithTheLibrarysReason) {
  const std::string domain = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  const ProgramHome home;
  // Listed before the run, so that the comparison at the end reveals any file the program added or
  // removed.
  const std::vector<std::string> before = home.Listing();
  const std::string templatePath = std::string(PENNROVE_SOURCE_DIR) + platform::PathSeparator() + "examples" +
                                   platform::PathSeparator() + "acme";
  const ProgramResult result =
      RunProgram(PENNROVE_EXE, {"/PATH:" + templatePath, "/DOMAIN:" + domain}, home.Environment());
  EXPECT_EQ(result.exitCode, 1);
  // Must stop the test here, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(result.lines.empty());
  // The reason is the client library's own wording (checked on each platform).
  const std::string prefix = "ERROR: Could not connect to directory " + domain + ": ";
  EXPECT_TRUE(result.lines.back().starts_with(prefix)) << result.lines.back();
  // The prefix alone would pass the check above. Being longer than the prefix shows that some
  // reason follows, without fixing its wording.
  EXPECT_GT(result.lines.back().size(), prefix.size()) << result.lines.back();
  EXPECT_EQ(home.Listing(), before) << "nothing is deployed without the directory";
}

TEST(DirectoryOpen, ReopeningReplacesTheConnection) {
  TDirectory directory;
  const std::string unreachable = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  // A failed Open leaves the object usable: the same one connects in the next step.
  EXPECT_THROW(directory.Open(unreachable), std::runtime_error);
  directory.Open(TestDirectory().Address());
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"mail"}));
  EXPECT_EQ(directory.ReadAttribute("mail"), "current.user@corp.example");
  // Failing to reopen also gives up the earlier connection's entry, so the mail address just read
  // is gone rather than served from the old server.
  EXPECT_THROW(directory.Open(unreachable), std::runtime_error);
  EXPECT_EQ(directory.ReadAttribute("mail"), "");
}

TEST(LdapFilter, UserNameIsEscapedAndAttributeNamesAreChecked) {
  // The backslash has to be escaped as well: in "a\2a" it becomes "\5c" and the "2a" stays as
  // text. Left alone, the server would read "\2a" as an escaped star. Quotes and UTF-8 bytes have
  // no special meaning in a filter and pass unchanged.
  const std::pair<std::string, std::string> escapes[] = {
      {"jdoe", "(sAMAccountName=jdoe)"},
      {"o'neill", "(sAMAccountName=o'neill)"},
      {"ann*(x)", "(sAMAccountName=ann\\2a\\28x\\29)"},
      {"a\\2a", "(sAMAccountName=a\\5c2a)"},
      {"a\0b"s, "(sAMAccountName=a\\00b)"},
      {"Z\xC3\xBCrich", "(sAMAccountName=Z\xC3\xBCrich)"},
  };
  for (const auto& [value, filter] : escapes) EXPECT_EQ(EqualityFilter("sAMAccountName", value), filter);

  // A plain name starts with an ASCII letter and continues with letters, digits or hyphens. The
  // `s` suffix in the list of bad names keeps the text after the NUL, so "a\0b" is tested as three
  // characters and not as a valid "a".
  for (const char* plain : {"dn", "telephoneNumber", "x", "msDS-cloudExtensionAttribute1"}) {
    EXPECT_TRUE(IsPlainAttributeName(plain)) << plain;
  }
  for (const std::string& bad :
       {""s, " "s, "1abc"s, "-abc"s, "a b"s, "a,b"s, "a'b"s, "a=b"s, "a;binary"s, "Z\xC3\xBC"s, "a\0b"s}) {
    EXPECT_FALSE(IsPlainAttributeName(bad)) << bad;
  }
}

TEST(SearchesByPrincipalName, ForTheAttributesThatHoldUserAtRealm) {
  for (const char* attribute : {"userPrincipalName", "USERPRINCIPALNAME", "mail", "Mail"}) {
    EXPECT_TRUE(SearchesByPrincipalName(attribute)) << attribute;
  }
  // "mailNickname" and "userPrincipalNames" begin with accepted names, so they show that the whole
  // name is compared, not its start.
  for (const char* attribute : {"sAMAccountName", "uid", "cn", "mailNickname", "", "userPrincipalNames"}) {
    EXPECT_FALSE(SearchesByPrincipalName(attribute)) << attribute;
  }
}

TEST(Utf8, OnlyWellFormedTextDecodes) {
  EXPECT_EQ(text::DecodeUtf8("Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"),
            u"Z\u00FCrich \u20AC \U0001F600");
  EXPECT_EQ(text::DecodeUtf8(""), u"");
  // In order: bytes that start no sequence, a lone continuation byte, overlong forms of NUL and of
  // the slash, the surrogate U+D800, U+110000 just past the last code point, and two sequences cut
  // short. The last one starts with a valid "a", yet the whole text is refused.
  for (const std::string& bad : {"\xFF\xD8\xFF\xE0"s, "\x80"s, "\xC0\x80"s, "\xE0\x80\xAF"s, "\xED\xA0\x80"s,
                                 "\xF4\x90\x80\x80"s, "\xC3"s, "a\xE2\x82"s}) {
    // Failure is an absent value, which keeps it apart from the empty text that decodes
    // successfully above.
    EXPECT_FALSE(text::DecodeUtf8(bad).has_value()) << testing::PrintToString(bad);
  }
  // U+1F600 is two UTF-16 units, D83D and DE00, which must be joined into one four-byte sequence.
  // The unpaired D800 below has no partner, so the replacement U+FFFD is written as EF BF BD.
  EXPECT_EQ(text::EncodeUtf8(u"Z\u00FCrich \U0001F600", 0xFFFD), "Z\xC3\xBCrich \xF0\x9F\x98\x80");
  EXPECT_EQ(text::EncodeUtf8(std::u16string(1, char16_t{0xD800}), 0xFFFD), "\xEF\xBF\xBD");
}

}  // namespace
