#include "main/template_job.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "main/user_values.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/picture_links.h"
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

std::string MailboxCopyName(const std::string& name, const std::string& address) {
  return name + " (" + address + ")";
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

bool TemplateJob::NamesMailboxValues() const { return NamesMailboxValue(TemplatePlaceholderNames()); }

bool TemplateJob::Deploy(const std::string& signatureFolder, UserValues& values,
                         const std::function<void(const std::string&)>& report,
                         const signature::Inserts* inserts, platform::Flush flush,
                         platform::Placement placement) {
  const bool changed =
      DeployAs(signatureFolder, location_.name, values, report, inserts, false, flush, placement);
  files_.clear();
  return changed;
}

bool TemplateJob::DeployCopy(const std::string& signatureFolder, const std::string& name, UserValues& values,
                             const std::function<void(const std::string&)>& report,
                             const signature::Inserts* inserts) {
  return DeployAs(signatureFolder, name, values, report, inserts, true, platform::Flush::OnCommit,
                  platform::Placement::Replace);
}

bool TemplateJob::DeployAs(const std::string& signatureFolder, const std::string& name, UserValues& values,
                           const std::function<void(const std::string&)>& report,
                           const signature::Inserts* inserts, bool keep, platform::Flush flush,
                           platform::Placement placement) {
  std::vector<std::string> written;
  for (const File& file : files_) written.push_back(name + file.extension);
  if (makesPlainText_) written.push_back(name + ".txt");
  const bool renamed = name != location_.name;
  signature::StagedSignature staged(location_.folder, signatureFolder, written, location_.name,
                                    renamed ? name : std::string(), flush, placement);
  const auto resolve = [&](const std::string& placeholder) { return values.Value(placeholder); };
  const auto photo = [&](const std::string& placeholder) { return values.Photo(placeholder); };
  // A copy rewrites copies of the lines, which stay for the next; the plain text is
  // made from the web page's lines as they are written, in the page's encoding.
  signature::PlainTextOfLines plainText;
  LineBuffer pageCopy;
  LineBuffer copy;
  for (File& file : files_) {
    report("ReWriting " + name + file.extension);
    const bool page = file.extension == ".htm";
    LineBuffer& lines = !keep ? file.lines : page ? pageCopy : copy;
    if (keep) lines = file.lines;
    const std::string path = staged.Folder() + name + file.extension;
    signature::LineSink written = nullptr;
    if (page && makesPlainText_) written = [&](std::u16string_view line) { plainText.Read(line); };
    signature::WriteRewrittenFile(path, lines, resolve, photo, inserts, written);
    if (renamed && page) RenameCompanionLinks(path, name);
  }
  if (makesPlainText_) {
    report("Making " + name + ".txt from " + name + ".htm");
    plainText.WriteFile(staged.Folder() + name + ".txt", keep ? pageCopy : files_.front().lines);
  }
  return staged.Commit();
}

void TemplateJob::RenameCompanionLinks(const std::string& page, const std::string& name) const {
  std::string bytes;
  {
    std::ifstream in(platform::FileSystemPath(page), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("Could not read " + page);
  }
  const std::string linked = signature::WithRenamedCompanionLinks(bytes, location_.name, name);
  if (linked == bytes) return;
  std::ofstream out(platform::FileSystemPath(page), std::ios::binary | std::ios::trunc);
  out.write(linked.data(), static_cast<std::streamsize>(linked.size()));
  out.close();
  if (!out) throw std::runtime_error("Could not write " + page);
}
