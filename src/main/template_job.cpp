#include "main/template_job.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "main/user_values.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/placeholders.h"
#include "signature/plain_text.h"
#include "signature/rewrite.h"
#include "signature/staged_signature.h"

void AddNamesOnce(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
      return platform::EqualIgnoringCase(other, name);
    });
    if (!known) names.push_back(name);
  }
}

TemplateJob::TemplateJob(TemplateLocation location, bool makePlainText) : location_(std::move(location)) {
  for (const char* extension : signature::kSignatureExtensions) {
    const std::string path = location_.File(extension);
    if (!platform::FileExists(path)) continue;
    File& file = files_.emplace_back();
    file.extension = extension;
    file.lines.LoadFromFile(path);
    file.names = signature::PlaceholderNames(file.lines);
  }
  // Any entry of the plain text's name is the template's own, even a folder.
  std::error_code error;
  const auto plainText =
      std::filesystem::symlink_status(platform::FileSystemPath(location_.File(".txt")), error);
  makesPlainText_ = makePlainText && !files_.empty() && files_.front().extension == ".htm" &&
                    plainText.type() == std::filesystem::file_type::not_found;
}

std::vector<std::string> TemplateJob::PlaceholderNames(const std::string& signatureFolder) const {
  std::vector<std::string> names;
  const auto add = [&](const std::vector<std::string>& found) {
    for (const std::string& name : found) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  };
  for (const char* extension : signature::kSignatureExtensions) {
    const auto own = std::find_if(files_.begin(), files_.end(),
                                  [&](const File& file) { return file.extension == extension; });
    if (own != files_.end()) {
      add(own->names);
    } else if (const std::string live = signatureFolder + location_.name + extension;
               !(makesPlainText_ && std::string_view(extension) == ".txt") && platform::FileExists(live)) {
      LineBuffer lines;
      add(signature::PlaceholderNames(live, lines));
    }
  }
  return names;
}

std::vector<std::string> TemplateJob::TemplatePlaceholderNames() const {
  std::vector<std::string> names;
  for (const File& file : files_) names.insert(names.end(), file.names.begin(), file.names.end());
  return names;
}

bool TemplateJob::Deploy(const std::string& signatureFolder, UserValues& values,
                         const std::function<void(const std::string&)>& report,
                         const signature::Inserts* inserts) {
  std::vector<std::string> written;
  for (const File& file : files_) written.push_back(location_.name + file.extension);
  if (makesPlainText_) written.push_back(location_.name + ".txt");
  signature::StagedSignature staged(location_.folder, signatureFolder, written);
  const auto resolve = [&](const std::string& name) { return values.Value(name); };
  const auto photo = [&](const std::string& name) { return values.Photo(name); };
  for (File& file : files_) {
    report("ReWriting " + location_.name + file.extension);
    signature::WriteRewrittenFile(staged.Folder() + location_.name + file.extension, file.lines, resolve,
                                  photo, inserts);
  }
  if (makesPlainText_) {
    report("Making " + location_.name + ".txt from " + location_.name + ".htm");
    signature::WritePlainTextFile(staged.Folder() + location_.name + ".txt", files_.front().lines);
  }
  files_.clear();
  return staged.Commit();
}
