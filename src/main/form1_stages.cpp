// The stages of a run as members of the main object: each one hands the run-wide
// values to the code that does the work, and throws when that fails.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "mailclient/mail_settings.h"
#include "main/form1.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"
#include "text/ascii.h"

void TForm1::OpenDirectory(const std::vector<std::string>& attributes) {
  try {
    ADOConnection1.Open(State.Domain);
    // A search by principal name or mail address takes the whole user@realm form; a
    // login named by /USER is taken as given.
    const bool byPrincipal =
        SearchesByPrincipalName(State.SearchAttribute) && !QuibUtil1.FindSwitch("USER").found;
    const std::string user = byPrincipal ? QuibUtil1.CurrentUserPrincipalName() : State.UserName;
    State.UserEntryFound = ADOConnection1.ReadEntry(State.SearchAttribute, user, attributes);
  } catch (const std::exception& failure) {
    throw std::runtime_error("Could not connect to directory " + State.Domain + ": " + failure.what());
  }
  for (const std::string& attribute : ADOConnection1.OversizedAttributes()) {
    Print("WARNING: The directory value of " + attribute + " is over " +
          std::to_string(kMaxDirectoryValueBytes / 1024) + " KB and counts as empty");
  }
  ReadPhotos(photoNames_);
}

// The placeholder names the directory will be asked for: those of the files an update
// rewrites (the template's, once copied, and any file of the signature's name already
// in the signature folder that the template does not replace), less those a "VALUE-"
// switch settles. Each name once. The photo placeholder names among them, switches or
// not, go to photoNames_, each once whatever its letter case.
std::vector<std::string> TForm1::TemplateAttributeNames() {
  const char separator = platform::PathSeparator();
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (const char* extension : signature::kSignatureExtensions) {
    const std::string file = State.TemplatePath + separator + State.TemplateName + extension;
    std::vector<std::string> found;
    if (platform::FileExists(file)) {
      LineBuffer& loaded = templateFiles_[file];
      loaded.LoadFromFile(file);
      found = signature::PlaceholderNames(loaded);
    } else if (const std::string live = SignatureFolder() + State.TemplateName + extension;
               platform::FileExists(live)) {
      found = signature::PlaceholderNames(live, memo1);
    }
    for (std::string& name : found) {
      const bool repeated =
          std::any_of(photoNames_.begin(), photoNames_.end(),
                      [&](const std::string& photo) { return text::AsciiEqualIgnoringCase(photo, name); });
      if (signature::IsPhotoAttribute(name) && !repeated) photoNames_.push_back(name);
      if (seen.insert(name).second && !QuibUtil1.FindWholeSwitch("VALUE-" + name).found)
        names.push_back(std::move(name));
    }
  }
  return names;
}

std::string TForm1::LookupAttribute(const std::string& name) { return ADOConnection1.ReadAttribute(name); }

std::string TForm1::PhotoValue(const std::string& name) {
  const auto valueSwitch = [this](const std::string& name) -> std::optional<std::string> {
    const SwitchResult given = QuibUtil1.FindWholeSwitch("VALUE-" + name);
    return given.found ? std::optional(given.value) : std::nullopt;
  };
  const auto lookup = [this](const std::string& attribute) {
    return ADOConnection1.ReadBinaryAttribute(attribute);
  };
  return signature::ResolveValue(name, valueSwitch, lookup, *State.DefaultsFile);
}

void TForm1::ReadPhotos(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    signature::PhotoFault fault = signature::PhotoFault::None;
    photos_[text::AsciiLowerCase(name)] = signature::ReadPhoto(PhotoValue(name), fault);
    if (fault == signature::PhotoFault::TooLarge) {
      Print("WARNING: The photo in " + name + " is over " +
            std::to_string(signature::kMaxPhotoBytes / 1024 / 1024) + " MB and counts as empty");
    } else if (fault == signature::PhotoFault::Unreadable) {
      Print("WARNING: The photo in " + name +
            " is no JPEG, PNG or GIF picture whose header can be read and counts as empty");
    }
  }
}

const signature::Picture* TForm1::PhotoOf(const std::string& name) const {
  const auto found = photos_.find(text::AsciiLowerCase(name));
  return found == photos_.end() || !found->second ? nullptr : &*found->second;
}

std::string TForm1::PlaceholderValue(const std::string& name) {
  const auto valueSwitch = [this](const std::string& name) -> std::optional<std::string> {
    const SwitchResult given = QuibUtil1.FindWholeSwitch("VALUE-" + name);
    return given.found ? std::optional(given.value) : std::nullopt;
  };
  const auto lookup = [this](const std::string& attribute) { return LookupAttribute(attribute); };
  return signature::ResolveValue(name, valueSwitch, lookup, *State.DefaultsFile);
}

std::u16string TForm1::ExpandPlaceholders(std::u16string line, signature::SignatureFormat format) {
  return signature::ExpandLine(
      std::move(line), [this](const std::string& name) { return PlaceholderValue(name); }, format);
}

std::string TForm1::SignatureFolder() const { return signature::SignatureFolder(State.SignatureFolderName); }

void TForm1::TakeSignatureFolderTurn(std::optional<signature::SignatureFolderTurn>& turn) {
  turn.emplace(SignatureFolder());
  for (const std::string& problem : turn->Problems()) Print("WARNING: " + problem);
}

signature::StagedSignature TForm1::DeployTemplate(const std::string& folder) {
  return signature::StagedSignature(State.TemplatePath, folder);
}

void TForm1::RewriteSignatureFile(const std::string& folder, const std::string& extension) {
  const std::string file = folder + State.TemplateName + extension;
  const auto expand = [this](std::u16string line, signature::SignatureFormat format) {
    return ExpandPlaceholders(std::move(line), format);
  };
  const auto photo = [this](const std::string& name) { return PhotoOf(name); };
  // The staged file is a copy of the template's, whose lines TemplateAttributeNames
  // loaded already: the rewrite takes them over.
  const auto loaded =
      templateFiles_.find(State.TemplatePath + platform::PathSeparator() + State.TemplateName + extension);
  if (loaded == templateFiles_.end()) return signature::RewriteFile(file, memo1, expand, photo);
  memo1 = std::move(loaded->second);
  templateFiles_.erase(loaded);
  signature::RewriteLoadedFile(file, memo1, expand, photo);
}

void TForm1::ExtractSignature(const std::string& name) {
  const SwitchResult path = QuibUtil1.FindSwitch("PATH");
  const std::string destination = path.found ? path.value : QuibUtil1.StartDir() + name;
  if (!signature::CopySignatureOut(SignatureFolder(), name, destination))
    throw std::runtime_error("Template Files do not exist");
}

void TForm1::RemoveSignatureFiles(const std::string& name) {
  signature::DeleteSignatureEntries(SignatureFolder(), name);
}

// The version decides where the mail client keeps the rest, so the signature folder's
// name is read with it.
void TForm1::ReadOutlookVersion() {
  State.OutlookVersion = mailclient::ReadVersion(*State.Registry);
  State.SignatureFolderName = mailclient::ReadSignatureFolderName(*State.Registry, State.OutlookVersion);
}

bool TForm1::UsesNewOutlook() { return mailclient::UsesNewOutlook(*State.Registry, State.OutlookVersion); }

std::string TForm1::DefaultProfile() {
  return mailclient::DefaultProfile(*State.Registry, State.OutlookVersion);
}

std::vector<mailclient::PlannedValue> TForm1::PlannedSettings(
    bool apply, std::vector<mailclient::MailAccount>* accounts) {
  return mailclient::PlanUpdate(*State.Registry, State.OutlookVersion, State.ProfileName, State.TemplateName,
                                apply, QuibUtil1.FindSwitch("REPLY").found,
                                QuibUtil1.FindSwitch("FORCE").found, accounts);
}

void TForm1::RemoveSignatureSettings(const std::string& name) {
  mailclient::DeleteSignatureValues(*State.Registry, State.ProfileName, State.OutlookVersion, name);
}
