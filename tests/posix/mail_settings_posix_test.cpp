// The mail client's registry values, over a fixture profile in the POSIX store.
#include <gtest/gtest.h>

#include "mailclient/mail_settings.h"
#include "support/posix/data_home.h"

namespace {

using platform::Registry;
using platform::RegistryRoot;
using namespace mailclient;

// The path carries its root name in front so that it can stand in store text as it is, and ends in
// a backslash so that an eight-digit account number can follow directly. The profile is spelled
// "Outlook" here while the tests pass "OUTLOOK", so they also rely on key names matching in any
// letter case.
const std::string kAccounts =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
    "Subsystem\\Profiles\\"
    "Outlook\\9375CFF0413111d3B88A00104B2A6676\\";
// Unlike kAccounts this is a complete key without a trailing backslash. The 16.0 in it is why the
// tests of the common settings pass version "16".
const std::string kCommon = "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Common\\MailSettings";

// "old" and "acme" as SignatureName writes them.
const std::string kOld = "6f,00,6c,00,64,00,00,00";
// Each letter is one UTF-16 unit, low byte first: "a" is U+0061 and gives 61,00. The final 00,00
// is the terminating unit, so four letters take ten bytes.
const std::string kAcme = "61,00,63,00,6d,00,65,00,00,00";
// The line ends in its own newline, so the "\n[" that follows it in Profile leaves a blank line
// before the next key.
const std::string kEmail = "\"Email\"=hex:62,00,40,00,74,00,00,00\n";

// Accounts: 1 a mail provider with an older reply signature, 2 with an e-mail address
// only, 3 neither, 4 another provider, 5 both, 10 beyond the accounts visited.
std::string Profile() {
  // Account 1 starts with a reply signature so that a run without replies can be seen to leave it
  // alone. Account 10 would qualify by its values, so only its number can keep it unchanged. The
  // common settings both start as "old", which lets a test tell a cleared value from one never
  // touched.
  return "Windows Registry Editor Version 5.00\n\n"
         "[" +
         kAccounts + "00000001]\n\"MAPI Provider\"=dword:00000005\n\"Reply-Forward Signature\"=hex:" + kOld +
         "\n\n[" + kAccounts + "00000002]\n" + kEmail + "\n[" + kAccounts +
         "00000003]\n\"Account Name\"=\"neither\"\n"
         "\n[" +
         kAccounts +
         "00000004]\n\"MAPI Provider\"=dword:00000002\n"
         "\n[" +
         kAccounts + "00000005]\n\"MAPI Provider\"=dword:00000005\n" + kEmail + "\n[" + kAccounts +
         "00000010]\n\"MAPI Provider\"=dword:00000005\n" + kEmail + "\n[" + kCommon +
         "]\n\"NewSignature\"=\"old\"\n\"Reply-Forward\"=\"old\"\n";
}

// Gives the notation of a hex value in the store text, so that results compare directly with kAcme
// and kOld: the bytes 61 and 00 become "61,00".
std::string Hex(const std::string& bytes) {
  std::string out;
  // Room for two digits, the comma and the terminating null.
  char digits[4];
  // The unsigned type matters for bytes from 80 up: as a signed char, E9 would widen to ffffffe9
  // and no longer fit in two digits.
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x,", b);
    out += digits;
  }
  // Drops the comma after the last byte. An empty input has none, and pop_back on an empty string
  // is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// Values are read back through a new Registry in each helper rather than through registry_, so
// neither the root nor the key the code under test left open can affect the answer. home_ is
// declared before registry_ and is therefore constructed first and destroyed last.
class MailSettings : public testing::Test {
 protected:
  // The text is a complete store file with its header line; root is the full name, such as
  // HKEY_CURRENT_USER, that selects the file.
  void WriteStore(const std::string& root, const std::string& text) const {
    WriteFile(home_.RegistryFile(root), text);
  }

  // The binary value of account `account` as hex bytes, "-" when missing.
  std::string AccountValue(const std::string& account, const std::string& name) {
    Registry reader;
    // Cutting at the first backslash removes the root name and leaves "\Software\...", which is
    // looked up under the root a new Registry starts with. "no key" differs from "-", so a key
    // that vanished is not mistaken for a missing value.
    if (!reader.OpenKey(kAccounts.substr(kAccounts.find('\\')) + account)) return "no key";
    return reader.ValueExists(name) ? Hex(reader.ReadBinary(name)) : "-";
  }

  // The common settings hold the name as plain text, so this uses ReadString where AccountValue
  // reads binary data.
  std::string CommonValue(const std::string& name) {
    Registry reader;
    if (!reader.OpenKey(kCommon.substr(kCommon.find('\\')))) return "no key";
    return reader.ValueExists(name) ? reader.ReadString(name) : "-";
  }

  DataHome home_;
  Registry registry_;
};

TEST(SignatureName, IsTheUtf16FormAndAZeroUnit) {
  // The explicit length is needed because a string built from the literal alone would end at the
  // first zero byte. Four letters of two bytes and the final unit make 10.
  EXPECT_EQ(SignatureName("acme"), std::string("a\0c\0m\0e\0\0\0", 10));
  // An empty name still yields the terminating unit, two zero bytes.
  EXPECT_EQ(SignatureName(""), std::string(2, '\0'));
  EXPECT_EQ(SignatureName("\xC3\xA9"), std::string("\xE9\0\0\0", 4));  // é
  // The literals are split because a hex escape takes as many hex digits as follow: "\xA01" would
  // be read as one escape. U+0160 is stored as 60 01.
  EXPECT_EQ(SignatureName("\xC5\xA0"
                          "1"),
            std::string("\x60\x01"
                        "1\0\0\0",
                        6));                                                             // Š1
  EXPECT_EQ(SignatureName("\xD0\x98\xD0\xB2"), std::string("\x18\x04\x32\x04\0\0", 6));  // Ив
  // U+1F600 lies above the 16-bit range. Less 10000 it is F600, whose upper ten bits 3D give D83D
  // and lower ten bits 200 give DE00, each stored low byte first.
  EXPECT_EQ(SignatureName("\xF0\x9F\x98\x80"), std::string("\x3D\xD8\x00\xDE\0\0", 6));  // one pair
}

// Provider 5 or an e-mail value is enough to qualify, as accounts 1 and 2 show separately. Without
// replies the reply value is left as it is: account 1 keeps "old" and accounts 2 and 5 still have
// none.
TEST_F(MailSettings, ApplyWritesQualifyingAccountsOnly) {
  struct Case {
    bool reply;
    std::vector<std::pair<std::string, std::string>> expected;  // account: New, Reply-Forward
  };
  const std::vector<Case> cases = {
      {false,
       {{"00000001", kAcme + " " + kOld},
        {"00000002", kAcme + " -"},
        {"00000003", "- -"},
        {"00000004", "- -"},
        {"00000005", kAcme + " -"},
        {"00000010", "- -"}}},
      {true,
       {{"00000001", kAcme + " " + kAcme},
        {"00000002", kAcme + " " + kAcme},
        {"00000003", "- -"},
        {"00000004", "- -"},
        {"00000005", kAcme + " " + kAcme},
        {"00000010", "- -"}}},
  };
  for (const Case& test : cases) {
    // The store is written anew for each case; otherwise the values of the first run would still
    // be there in the second.
    WriteStore("HKEY_CURRENT_USER", Profile());
    // Starting from another root makes the test fail if the writer uses whatever root it finds.
    registry_.SetRoot(RegistryRoot::ClassesRoot);  // the writer names its own root
    WriteAccountDefaults(registry_, "14", "OUTLOOK", "acme", test.reply);
    for (const auto& [account, values] : test.expected) {
      EXPECT_EQ(
          AccountValue(account, "New Signature") + " " + AccountValue(account, "Reply-Forward Signature"),
          values)
          << "account " << account << (test.reply ? " with" : " without") << " REPLY";
    }
  }
}

TEST_F(MailSettings, ApplyToAMissingProfileWritesNothing) {
  WriteStore("HKEY_CURRENT_USER", Profile());
  // Comparing the whole file also catches an empty key created on the way, which a look at single
  // values would miss.
  const std::string before = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
  WriteAccountDefaults(registry_, "16", "Other", "acme", true);
  EXPECT_EQ(ReadFile(home_.RegistryFile("HKEY_CURRENT_USER")), before);
}

TEST_F(MailSettings, MailProviderOfTheWrongTypeIsAFailure) {
  WriteStore("HKEY_CURRENT_USER", "Windows Registry Editor Version 5.00\n\n[" + kAccounts +
                                      "00000001]\n\"MAPI Provider\"=\"5\"\n");
  // The value is the text "5", not the number 5. It has to raise an error instead of passing for
  // an account of another provider.
  EXPECT_THROW(WriteAccountDefaults(registry_, "14", "OUTLOOK", "acme", false), std::runtime_error);
}

// Both values start as "old" and are cleared in every case. Force then writes the new-message
// value, and the reply value only together with reply, so force alone leaves "-" and not "old".
// Getting "-" also shows that the key itself remains.
TEST_F(MailSettings, UpdateClearsTheCommonSettingsAndForceWritesThem) {
  struct Case {
    bool force, reply;
    std::string newSignature, replyForward;
  };
  const std::vector<Case> cases = {
      {false, false, "-", "-"},
      {false, true, "-", "-"},
      {true, false, "acme", "-"},
      {true, true, "acme", "acme"},
  };
  for (const Case& test : cases) {
    WriteStore("HKEY_CURRENT_USER", Profile());
    registry_.SetRoot(RegistryRoot::ClassesRoot);  // the writer names its own root
    WriteCommonSettings(registry_, "16", "acme", test.force, test.reply);
    EXPECT_EQ(CommonValue("NewSignature"), test.newSignature) << test.force << test.reply;
    EXPECT_EQ(CommonValue("Reply-Forward"), test.replyForward) << test.force << test.reply;
  }
}

TEST_F(MailSettings, ForcingWithoutTheSettingsKeyWritesNothing) {
  WriteStore("HKEY_CURRENT_USER", Profile());
  const std::string before = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
  // An empty version leads to no key in this store. Force and reply are both set, so the absent
  // key alone is what prevents the write.
  WriteCommonSettings(registry_, "", "acme", true, true);
  EXPECT_EQ(ReadFile(home_.RegistryFile("HKEY_CURRENT_USER")), before);
}

TEST_F(MailSettings, VersionIsTheLastTwoCharactersOfTheVersionValue) {
  // The cases cover a lower-case key, a value shorter than two characters that is returned whole,
  // a key without a default value, and no CurVer key. The last two give an empty version, not an
  // error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\n@=\"Outlook.Application.16\"\n", "16"},
      {"[HKEY_CLASSES_ROOT\\outlook.application\\curver]\n@=\"Outlook.Application.14\"\n", "14"},
      {"[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\n@=\"9\"\n", "9"},
      {"[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\n\"Other\"=\"x\"\n", ""},
      {"[HKEY_CLASSES_ROOT\\Outlook.Application]\n@=\"Outlook\"\n", ""},
  };
  for (const auto& [keys, version] : cases) {
    WriteStore("HKEY_CLASSES_ROOT", "Windows Registry Editor Version 5.00\n\n" + keys);
    EXPECT_EQ(ReadVersion(registry_), version) << keys;
  }
  // With no store file at all the version is empty as well.
  std::filesystem::remove(home_.RegistryFile("HKEY_CLASSES_ROOT"));
  EXPECT_EQ(ReadVersion(registry_), "");
}

TEST_F(MailSettings, RemoveDeletesOnlyValuesNamingTheSignature) {
  // Accounts 1 and 2 name acme (in other letter case too), 5 names old for new messages
  // and acme for replies, 4 names another signature; the common settings name ACME and old.
  WriteStore("HKEY_CURRENT_USER",
             "Windows Registry Editor Version 5.00\n\n"
             "[" +
                 kAccounts + "00000001]\n\"New Signature\"=hex:" + kAcme +
                 "\n\"Reply-Forward Signature\"=hex:" + kAcme +
                 "\n\"Kept\"=dword:00000001\n"
                 "[" +
                 kAccounts +
                 "00000002]\n\"New Signature\"=hex:41,00,63,00,4d,00,45,00,00,00\n"
                 "[" +
                 kAccounts +
                 "00000004]\n\"New Signature\"=hex:61,00,63,00,6d,00,65,00,32,00,00,00\n"
                 "[" +
                 kAccounts + "00000005]\n\"New Signature\"=hex:" + kOld +
                 "\n\"Reply-Forward Signature\"=hex:" + kAcme +
                 "\n"
                 "[" +
                 kAccounts + "00000010]\n\"New Signature\"=hex:" + kAcme +
                 "\n"
                 "[" +
                 kCommon + "]\n\"NewSignature\"=\"ACME\"\n\"Reply-Forward\"=\"old\"\n");
  // The profile comes before the version here, the reverse of WriteAccountDefaults. Both are
  // strings, so swapping them would still compile.
  DeleteSignatureValues(registry_, "OUTLOOK", "16", "acme");

  // Account 4 names "acme2", so a match has to cover the whole name and not just its beginning.
  // Account 10 names acme but keeps it, being beyond the accounts visited. A "-" means that the
  // value went while its key stayed.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"00000001", "-", "-"},
      {"00000002", "-", "-"},
      {"00000004", "61,00,63,00,6d,00,65,00,32,00,00,00", "-"},
      {"00000005", kOld, "-"},
      {"00000010", kAcme, "-"}};
  for (const auto& [account, newSignature, replyForward] : expected) {
    EXPECT_EQ(AccountValue(account, "New Signature"), newSignature) << account;
    EXPECT_EQ(AccountValue(account, "Reply-Forward Signature"), replyForward) << account;
  }
  // The two values are judged separately: "ACME" matches in spite of its case and goes, while
  // "old" beside it stays.
  EXPECT_EQ(CommonValue("NewSignature"), "-");
  EXPECT_EQ(CommonValue("Reply-Forward"), "old");
  Registry reader;
  ASSERT_TRUE(reader.OpenKey(kAccounts.substr(kAccounts.find('\\')) + "00000001"));
  // An unrelated value in an account that lost both signature values must survive.
  EXPECT_EQ(reader.ReadInteger("Kept"), 1);
}

}  // namespace
