// Which of the entries the mailboxes' search found is an account's mailbox: the server
// compares mail and proxyAddresses without regard to the case of any letter, and the
// run must find the same entry it did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/user_values.h"

namespace {

FetchedEntry Mailbox(const std::string& dn, const std::string& mail,
                     const std::vector<std::string>& proxies) {
  platform::LdapEntry entry{dn, {{"proxyAddresses", proxies}}};
  if (!mail.empty()) entry.attributes.push_back({"mail", {mail}});
  return FetchedEntry(std::move(entry), {"mail", "proxyAddresses"});
}

TEST(RunEntries, AnAccountFindsTheMailboxThatHoldsItsAddressInAnyLetterCase) {
  RunEntries entries;
  entries.mailboxes.push_back(
      Mailbox("cn=Info", "info@corp.example", {"SMTP:info@corp.example", "smtp:Hello@Corp.Example"}));
  entries.mailboxes.push_back(Mailbox("cn=Zoe", "", {"SMTP:zo\xC3\xAB@corp.example", "X400:c=zo\xC3\xAB"}));
  const struct {
    std::string address;
    std::string dn;  // empty: none
  } cases[] = {
      {"info@corp.example", "cn=Info"},
      {"INFO@CORP.EXAMPLE", "cn=Info"},
      {"hello@corp.example", "cn=Info"},      // a proxy address, another case
      {"zo\xC3\xAB@corp.example", "cn=Zoe"},  // "SMTP:" before the primary address
      {"ZO\xC3\x8B@Corp.Example", "cn=Zoe"},  // "Ë" for "ë"
      {"zoe@corp.example", ""},               // no letter without its accent
      {"c=zo\xC3\xAB", ""},                   // another kind of proxy address
      {"smtp:info@corp.example", ""},         // the prefix is no part of an address
      {"", ""},
  };
  for (const auto& [address, dn] : cases) {
    const FetchedEntry* found = entries.MailboxOf(address);
    EXPECT_EQ(found ? found->Dn() : "", dn) << address;
  }
}

}  // namespace
