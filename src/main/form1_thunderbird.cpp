// Thunderbird beside Outlook: an update deploys each template into a folder of
// pennrove's own in every Thunderbird profile (<profile>/pennrove/, by the same staging,
// swap and turn as the signature folder), its web page naming the pictures by
// absolute file URLs, and gives the profile's identities their signatures through
// pennrove's block of user.js. Thunderbird keeps one signature per identity: the one
// for new messages, with the replies and forwards taking it too or none.
// A running Thunderbird is never closed: it reads user.js at its next start.
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "main/change_name.h"
#include "main/form1.h"
#include "main/user_values.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/line_buffer.h"
#include "signature/picture_links.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"

namespace {

// Writes the template's web page filled into the staging folder, its pictures named
// by where the deployed signature puts them.
void WriteThunderbirdPage(const TemplateLocation& location, const std::string& name,
                          signature::StagedSignature& staged, const std::string& liveFolder,
                          UserValues& values, const signature::Inserts* inserts) {
  const char separator = platform::PathSeparator();
  const std::string page = staged.Folder() + name + ".htm";
  LineBuffer lines;
  lines.LoadFromFile(location.folder + separator + location.name + ".htm");
  signature::WriteRewrittenFile(
      page, lines, [&](const std::string& name) { return values.Value(name); },
      [&](const std::string& name) { return values.Photo(name); }, inserts);
  std::string bytes;
  {
    std::ifstream in(platform::FileSystemPath(page), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("Could not read " + page);
  }
  // A copy's pictures lie in its own companion folder.
  if (name != location.name) bytes = signature::WithRenamedCompanionLinks(bytes, location.name, name);
  const std::string linked = signature::WithAbsolutePictureLinks(bytes, signature::FolderUrl(liveFolder));
  std::ofstream out(platform::FileSystemPath(page), std::ios::binary | std::ios::trunc);
  out.write(linked.data(), static_cast<std::streamsize>(linked.size()));
  out.close();
  if (!out) throw std::runtime_error("Could not write " + page);
}

// The key of the identity a preference of mail.identity.<key>.* belongs to.
std::string IdentityKeyOf(const std::string& prefName) {
  constexpr std::string_view kPrefix = "mail.identity.";
  if (!prefName.starts_with(kPrefix)) return {};
  const std::size_t dot = prefName.find('.', kPrefix.size());
  return dot == std::string::npos ? std::string() : prefName.substr(kPrefix.size(), dot - kPrefix.size());
}

}  // namespace

void TForm1::FindMailClients() {
  clients_ = {};
  const bool outlookOnly = options_.client == MailClientChoice::Outlook;
  const bool thunderbirdOnly = options_.client == MailClientChoice::Thunderbird;
  if (!outlookOnly) clients_.thunderbird = mailclient::FindThunderbirdProfiles();
  // The first logon may come before Outlook's first start: without any mail client
  // found, Outlook's signature folder still gets the files.
  clients_.outlook = !thunderbirdOnly && (!outlook_.version.empty() || clients_.thunderbird.empty());
}

void TForm1::UpdateThunderbird(const std::vector<ThunderbirdSignature>& signatures,
                               const std::function<mailclient::AccountSignatures(const std::string&)>& choose,
                               bool setDefaults, const signature::Inserts* inserts) {
  if (options_.client == MailClientChoice::Thunderbird && clients_.thunderbird.empty())
    Print("WARNING: No Thunderbird profile");
  const char separator = platform::PathSeparator();
  thunderbirdPreview_.clear();
  for (const mailclient::ThunderbirdProfile& profile : clients_.thunderbird) {
    const std::string folder = mailclient::PennroveFolder(profile.folder);
    const std::string where = " in Thunderbird profile " + profile.name;
    std::optional<signature::SignatureFolderTurn> turn;
    if (!options_.preview) turn.emplace(folder + separator);
    const bool running = mailclient::ThunderbirdRunning(profile.folder);
    bool changed = false;
    if (!options_.preview) {
      for (const auto& [location, name, values] : signatures) {
        const bool renamed = name != location.name;
        signature::StagedSignature staged(location.folder, folder + separator,
                                          {name + ".htm", name + ".rtf", name + ".txt"}, location.name,
                                          renamed ? name : std::string());
        WriteThunderbirdPage(location, name, staged, folder, *values, inserts);
        const bool swapped = staged.Commit();
        changed = changed || swapped;
        ++(swapped ? tally_.deployed : tally_.unchanged);
        Print((swapped ? "Creating signature files in " : "Signature unchanged in ") + folder + separator +
              name);
      }
    }
    const std::vector<mailclient::Pref> prefs = mailclient::ReadProfilePrefs(profile.folder);
    const std::vector<mailclient::ThunderbirdIdentity> identities = mailclient::IdentitiesOf(prefs);
    std::vector<mailclient::IdentitySignature> wanted;
    for (const mailclient::ThunderbirdIdentity& identity : identities) {
      const mailclient::AccountSignatures chosen = choose(identity.email);
      const std::string& signature = chosen.newMessages.empty() ? chosen.replies : chosen.newMessages;
      if (signature.empty()) continue;
      wanted.push_back({identity.key, signature, !chosen.replies.empty()});
      Print("Identity " + identity.email + where + ": " + signature + " for new messages", false);
      if (!chosen.replies.empty())
        Print("Identity " + identity.email + where + ": " + signature + " for replies and forwards", false);
    }
    if (setDefaults && identities.empty()) Print("WARNING: No mail identity" + where);
    if (!setDefaults) continue;
    const std::vector<mailclient::Pref> signaturePrefs = mailclient::SignaturePrefs(profile.folder, wanted);
    if (options_.preview) {
      for (const mailclient::PlannedPref& planned :
           mailclient::PlanSignaturePrefs(profile.folder, signaturePrefs)) {
        std::string email = IdentityKeyOf(planned.pref.name);
        for (const mailclient::ThunderbirdIdentity& identity : identities) {
          if (identity.key == email) email = identity.email;
        }
        const bool deleted = planned.change == mailclient::PlannedPref::Change::Deleted;
        thunderbirdPreview_.push_back(
            "Thunderbird profile " + profile.name + ", identity " + email + ": \"" + planned.pref.name +
            "\" = " + (deleted ? std::string("-") : mailclient::PrefValueText(planned.pref.value)) + "  (" +
            ChangeName(planned.change) + ")");
      }
      continue;
    }
    const std::vector<mailclient::PlannedPref> planned =
        mailclient::PlanSignaturePrefs(profile.folder, signaturePrefs);
    const bool prefsChanged = mailclient::SetSignaturePrefs(profile.folder, signaturePrefs, running);
    if (prefsChanged) CountPrefs(planned);
    changed = prefsChanged || changed;
    if (running && changed)
      Print("Thunderbird is running in profile " + profile.name +
            ": the signature shows from its next start");
  }
}

// Each preference that changes is a setting written; each identity whose signature
// preferences change is a default set.
void TForm1::CountPrefs(const std::vector<mailclient::PlannedPref>& planned) {
  std::set<std::string> identities;
  for (const mailclient::PlannedPref& pref : planned) {
    if (pref.change == mailclient::PlannedPref::Change::Unchanged) continue;
    ++tally_.settings;
    if (pref.change != mailclient::PlannedPref::Change::Deleted)
      identities.insert(IdentityKeyOf(pref.pref.name));
  }
  tally_.defaults += static_cast<int>(identities.size());
}

void TForm1::RemoveThunderbirdSignature(const std::string& name, bool copies) {
  const char separator = platform::PathSeparator();
  for (const mailclient::ThunderbirdProfile& profile : clients_.thunderbird) {
    const std::string folder = mailclient::PennroveFolder(profile.folder);
    signature::SignatureFolderTurn turn(folder + separator);
    const std::vector<mailclient::Pref> managed = mailclient::ManagedPrefs(profile.folder);
    std::vector<mailclient::Pref> kept;
    for (const mailclient::Pref& pref : managed) {
      const std::string identity = IdentityKeyOf(pref.name);
      if (!mailclient::IsSignatureOrCopy(mailclient::SignatureOfIdentity(managed, profile.folder, identity),
                                         name, copies))
        kept.push_back(pref);
    }
    const bool running = mailclient::ThunderbirdRunning(profile.folder);
    if (mailclient::SetSignaturePrefs(profile.folder, kept, running) && running)
      Print("Thunderbird is running in profile " + profile.name + ": the signature goes at its next start");
    signature::DeleteSignatureEntries(folder + separator, name);
  }
}
