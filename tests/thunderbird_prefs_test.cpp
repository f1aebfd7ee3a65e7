// Thunderbird's files as pennrove reads and writes them: preference lines, profiles.ini,
// pennrove's block of user.js and the copies Thunderbird makes in prefs.js, and the
// signature page's pictures named by file URL.
#include <gtest/gtest.h>

#include "mailclient/thunderbird.h"
#include "platform/paths.h"
#include "signature/picture_links.h"
#include "support/temp_dir.h"

namespace {

using mailclient::Pref;
using mailclient::PrefValue;

PrefValue Integer(std::int64_t number) {
  PrefValue value;
  value.type = PrefValue::Type::Integer;
  value.integer = number;
  return value;
}

TEST(ThunderbirdPrefs, ReadsTheLiteralFormsStrictly) {
  const std::vector<std::pair<std::string, std::optional<Pref>>> cases = {
      {R"(user_pref("a.b", "x");)", Pref{"a.b", PrefValue::Of("x")}},
      {R"(user_pref("a", true);)", Pref{"a", PrefValue::Of(true)}},
      {R"(  user_pref ( 'a' ,false ) ; // note)", Pref{"a", PrefValue::Of(false)}},
      {R"(user_pref("a", -2147483648);)", Pref{"a", Integer(-2147483648LL)}},
      {R"(user_pref("a", +7);)", Pref{"a", Integer(7)}},
      {R"(user_pref("a", "q\"b\\s\'\n\r\t");)", Pref{"a", PrefValue::Of("q\"b\\s'\n\r\t")}},
      {R"(user_pref("a", "\x41\u0141\ud83d\ude00");)", Pref{"a", PrefValue::Of("A\xC5\x81\xF0\x9F\x98\x80")}},
      {"user_pref(\"a\", \"\xC5\x81\");", Pref{"a", PrefValue::Of("\xC5\x81")}},
      {R"(user_pref("a", 2147483648);)", std::nullopt},  // over 32 bits
      {R"(user_pref("a", "\ud83d");)", std::nullopt},    // lone surrogate
      {R"(user_pref("a", "\q");)", std::nullopt},        // unknown escape
      {"user_pref(\"a\", \"\xC5\");", std::nullopt},     // not UTF-8
      {R"(user_pref("a", "x"))", std::nullopt},          // no ";"
      {R"(user_pref("a", "x"); x)", std::nullopt},       // text after it
      {R"(user_pref("a", "x);)", std::nullopt},          // open string
      {R"(pref("a", "x");)", std::nullopt},              // a default, not the user's
      {R"(user_pref("a", True);)", std::nullopt},
      {R"(user_pref("a", 1.5);)", std::nullopt},
      {"// user_pref(\"a\", 1);", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(mailclient::ParsePrefLine(line), expected) << line;
    if (expected) {
      EXPECT_EQ(mailclient::ParsePrefLine(mailclient::PrefLineText(*expected)), expected) << line;
    }
  }
  const Pref control{"a", PrefValue::Of(std::string("\x01 C:\\x \"y\"\n", 12))};
  EXPECT_EQ(mailclient::ParsePrefLine(mailclient::PrefLineText(control)), control);
}

TEST(ThunderbirdPrefs, FindsTheProfilesOfProfilesIni) {
  const std::string ini =
      "[General]\r\nStartWithLastProfile=1\r\n\r\n"
      "[Profile1]\r\nName=work\r\nIsRelative=1\r\nPath=Profiles/ab.work\r\n\r\n"
      "[Install4F96D1932A9F858E]\r\nDefault=Profiles/ab.work\r\n"
      "; a comment\n[Profile0]\n Name = own \nIsRelative=0\nPath=/srv/tb/own/\n"
      "[Profile2]\nName=pathless\n[ProfileX]\nPath=x\n[Profile3]\nPath=p3\nIsRelative=1\n";
  const std::vector<mailclient::ThunderbirdProfile> profiles =
      mailclient::ReadProfilesIni(ini, "/h/.tb", '\\');
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].name, "work");
  EXPECT_EQ(profiles[0].folder, "/h/.tb\\Profiles\\ab.work");
  EXPECT_EQ(profiles[1].name, "own");
  EXPECT_EQ(profiles[1].folder, "/srv/tb/own");
  EXPECT_EQ(profiles[2].name, "Profile3");
}

TEST(ThunderbirdPrefs, IdentitiesAreThoseOfTheAccountsWithAnAddress) {
  const std::string prefs =
      "user_pref(\"mail.accountmanager.accounts\", \"account2, account1\");\n"
      "user_pref(\"mail.account.account1.identities\", \"id1,id3\");\n"
      "user_pref(\"mail.account.account2.identities\", \"id2,id1\");\n"
      "user_pref(\"mail.identity.id1.useremail\", \"jo@corp.example\");\n"
      "user_pref(\"mail.identity.id2.useremail\", \"old@corp.example\");\n"
      "user_pref(\"mail.identity.id3.useremail\", \"\");\n"
      "user_pref(\"mail.identity.id4.useremail\", \"orphan@corp.example\");\n"
      "user_pref(\"mail.identity.id2.useremail\", \"sales@corp.example\");\n";
  std::vector<Pref> read;
  for (mailclient::PrefLine& line : mailclient::ReadPrefLines(prefs)) read.push_back(line.pref);
  const std::vector<mailclient::ThunderbirdIdentity> expected = {{"id2", "sales@corp.example"},
                                                                 {"id1", "jo@corp.example"}};
  EXPECT_EQ(mailclient::IdentitiesOf(read), expected);
}

// The block goes in, changes and goes out again; every byte around it stays.
TEST(ThunderbirdPrefs, TheBlockIsRewrittenWholeAndNothingElse) {
  const mailclient::ManagedBlock block{{{"a", PrefValue::Of(true)}}, {{"b", PrefValue::Of("x")}}};
  const mailclient::ManagedBlock other{{{"c", Integer(3)}}, {}};
  const std::vector<std::string> texts = {"", "user_pref(\"own\", 1);\r\n// mine\r\n", "no line end", "\n\n"};
  for (const std::string& text : texts) {
    const std::string with = mailclient::WithManagedBlock(text, block);
    EXPECT_EQ(with.substr(0, text.size()), text);
    EXPECT_EQ(mailclient::ReadManagedBlock(with), block) << with;
    const std::string changed = mailclient::WithManagedBlock(with + "user_pref(\"after\", 2);\n", other);
    EXPECT_EQ(mailclient::ReadManagedBlock(changed), other);
    EXPECT_NE(changed.find("user_pref(\"after\", 2);\n"), std::string::npos);
    EXPECT_EQ(mailclient::WithManagedBlock(with, block), with);
    const std::string removed = mailclient::WithManagedBlock(with, {});
    EXPECT_EQ(removed, text.empty() || text.back() == '\n' ? text : text + "\n");
  }
}

class ThunderbirdProfileFiles : public testing::Test {
 protected:
  std::string File(const std::string& name) { return profile_ + platform::PathSeparator() + name; }

  TempDir dir_;
  std::string profile_ = dir_.str();
  std::vector<Pref> signature_ = mailclient::SignaturePrefs(profile_, {{"id1", "acme", true}});
};

// Values that leave the block are cleared from prefs.js where Thunderbird copied them
// as pennrove set them; a value the user changed since, and every other line, stay.
TEST_F(ThunderbirdProfileFiles, PrefsThatLeaveTheBlockAreClearedFromPrefsJsAsSet) {
  WriteFile(File("user.js"), "user_pref(\"own\", 1);\n");
  EXPECT_TRUE(mailclient::SetSignaturePrefs(profile_, signature_, false));
  EXPECT_FALSE(mailclient::SetSignaturePrefs(profile_, signature_, false));  // the same block
  std::string prefsJs =
      "// Mozilla User Preferences\r\n\r\nuser_pref(\"mail.identity.id1.fullName\", \"Jo\");\r\n";
  for (const Pref& pref : signature_) prefsJs += mailclient::PrefLineText(pref) + "\r\n";
  prefsJs += "user_pref(\"mail.identity.id1.sig_on_reply\", false);\r\n";  // the user's since
  WriteFile(File("prefs.js"), prefsJs);
  EXPECT_TRUE(mailclient::SetSignaturePrefs(profile_, {}, false));
  EXPECT_EQ(ReadFile(File("user.js")), "user_pref(\"own\", 1);\n");
  EXPECT_EQ(ReadFile(File("prefs.js")),
            "// Mozilla User Preferences\r\n\r\nuser_pref(\"mail.identity.id1.fullName\", \"Jo\");\r\n"
            "user_pref(\"mail.identity.id1.sig_on_reply\", false);\r\n");
}

// While Thunderbird runs, prefs.js is its own: the block notes what is left to clear,
// and the first run that finds it stopped clears it.
TEST_F(ThunderbirdProfileFiles, WhileThunderbirdRunsPrefsJsWaitsForALaterRun) {
  std::string prefsJs;
  for (const Pref& pref : signature_) prefsJs += mailclient::PrefLineText(pref) + "\n";
  WriteFile(File("prefs.js"), prefsJs);
  mailclient::SetSignaturePrefs(profile_, signature_, false);
  EXPECT_TRUE(mailclient::SetSignaturePrefs(profile_, {}, true));
  EXPECT_EQ(ReadFile(File("prefs.js")), prefsJs);
  EXPECT_EQ(mailclient::ReadManagedBlock(ReadFile(File("user.js"))).clears, signature_);
  EXPECT_TRUE(mailclient::ManagedPrefs(profile_).empty());
  EXPECT_TRUE(mailclient::SetSignaturePrefs(profile_, {}, false));
  EXPECT_EQ(ReadFile(File("prefs.js")), "");
  EXPECT_EQ(ReadFile(File("user.js")), "");
}

TEST_F(ThunderbirdProfileFiles, TheSignatureOfAnIdentityIsThePageItsFileNames) {
  EXPECT_EQ(mailclient::SignatureOfIdentity(signature_, profile_, "id1"), "acme");
  EXPECT_EQ(mailclient::SignatureOfIdentity(signature_, profile_, "id2"), "");
  const std::vector<Pref> elsewhere = {{"mail.identity.id1.sig_file", PrefValue::Of("/home/jo/acme.htm")}};
  EXPECT_EQ(mailclient::SignatureOfIdentity(elsewhere, profile_, "id1"), "");
}

TEST(PictureLinks, RelativePicturesOfImgTagsAreNamedByFileUrl) {
  const std::string folder = "file:///h/p/pennrove/";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<img src="acme_files/image001.png" alt="a">)",
       R"(<img src="file:///h/p/pennrove/acme_files/image001.png" alt="a">)"},
      {"<IMG\r\n  width=1 SRC='acme_files/a b.png'>",
       "<IMG\r\n  width=1 SRC='file:///h/p/pennrove/acme_files/a b.png'>"},
      {"<img src=acme_files/x.png alt=x>", "<img src=file:///h/p/pennrove/acme_files/x.png alt=x>"},
      {R"(<img src="data:image/png;base64,AAAA">)", R"(<img src="data:image/png;base64,AAAA">)"},
      {R"(<img src="https://corp.example/logo.png">)", R"(<img src="https://corp.example/logo.png">)"},
      {R"(<img src="/abs.png"><img src="">)", R"(<img src="/abs.png"><img src="">)"},
      {R"(<a href="acme_files/x.png">src="acme_files/x.png"</a>)",
       R"(<a href="acme_files/x.png">src="acme_files/x.png"</a>)"},
      {R"(<!-- <img src="c.png"> --><script><img src="s.png"></script>)",
       R"(<!-- <img src="c.png"> --><script><img src="s.png"></script>)"},
  };
  for (const auto& [page, expected] : cases)
    EXPECT_EQ(signature::WithAbsolutePictureLinks(page, folder), expected);
  EXPECT_EQ(signature::FolderUrl("/home/\xC5\x81ukasz/a b/"), "file:///home/%C5%81ukasz/a%20b/");
  EXPECT_EQ(signature::FolderUrl("C:\\Users\\Jo\\x"), "file:///C:/Users/Jo/x/");
}

}  // namespace
