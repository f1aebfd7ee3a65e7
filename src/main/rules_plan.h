// What a rules run settles before it touches anything, shared by the runs that deploy
// for the user and the run that publishes for every user: the templates the sections
// name, the defaults the applying sections give, and the local time their windows are
// judged at.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailclient/mail_settings.h"
#include "main/rules_file.h"
#include "main/template_path.h"
#include "signature/inserts.h"

// The local time now, as LocalMinutes counts it.
std::int64_t LocalNow();

// The template of each section, in section order, each checked (its name, its web
// page) whether it applies to anyone or not. Throws RulesError naming the section.
std::vector<TemplateLocation> RulesTemplates(const std::vector<RulesSection>& sections,
                                             const std::string& file);

// The fragment of every insert section (none for a signature's), read before anything
// is touched, as the templates are checked. Throws RulesError for a fragment that
// cannot be read or that names an insert (an insert goes one level deep).
std::vector<std::optional<signature::InsertFragment>> RulesFragments(
    const std::vector<RulesSection>& sections, const std::vector<TemplateLocation>& locations,
    const std::string& file);

// The inserts of the run: every name an insert section gives, and for each the first
// applying section's fragment, in file order. `fragments` must outlive the result.
signature::Inserts InsertsInForce(const std::vector<RulesSection>& sections,
                                  const std::vector<std::size_t>& applying,
                                  const std::vector<std::optional<signature::InsertFragment>>& fragments);

// The defaults the applying sections give: each account takes, for new messages and for
// replies apart, the first applying section that sets that default and whose Accounts
// take the account's address; "FORCE" forces the first applying defaults, whatever
// their accounts, into the common settings.
struct RulesDefaults {
  std::function<mailclient::AccountSignatures(const mailclient::MailAccount&)> choose;
  mailclient::AccountSignatures forced;
  bool any = false;  // whether any applying section sets a default
};

// The signature section `i` gives `account` (null: the common settings); empty for
// none.
using SignatureOf = std::function<std::string(std::size_t i, const mailclient::MailAccount* account)>;

// Each section gives its template's own signature. `locations` must outlive the result.
SignatureOf TemplateSignatures(const std::vector<TemplateLocation>& locations);

// `sections` must outlive the result's `choose`.
RulesDefaults DefaultsOf(const std::vector<RulesSection>& sections, const std::vector<std::size_t>& applying,
                         const SignatureOf& signatureOf, bool force);
