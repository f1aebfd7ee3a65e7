#include "signature/staged_signature.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/leftovers.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/fault_point.h"
#include "signature/signature_folders.h"

namespace fs = std::filesystem;

namespace signature {

namespace {

constexpr std::string_view kWorkPrefix = ".pennrove-";
constexpr const char* kLockName = ".pennrove-lock";
constexpr const char* kRecordName = ".pennrove-swap";
constexpr const char* kOldPrefix = ".pennrove-old-";
constexpr int kDeepestFolder = 32;
constexpr std::uintmax_t kLargestFile = 64u * 1024 * 1024;

struct Entry {
  std::string name;
  bool isFolder = false;
  std::string source;  // of a template's entry staged under another name: its name in the template
};

// The entries of `folder`, folders first (a signature's companion folder is in place
// before the page that refers to it), each group in name order. The entries of the
// program's own work (names beginning ".pennrove-") are left out.
std::vector<Entry> ListEntries(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder, error)) {
    if (entry.name.rfind(kWorkPrefix, 0) == 0) continue;
    entries.push_back(Entry{entry.name, entry.type == fs::file_type::directory, {}});
  }
  if (error) throw std::runtime_error("Could not list " + folder + ": " + error.message());
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.isFolder != b.isFolder ? a.isFolder : a.name < b.name;
  });
  return entries;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(platform::FileSystemPath(path), error));
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(platform::FileSystemPath(path), error).type() == fs::file_type::directory;
}

void RemoveQuietly(const std::string& path) {
  std::error_code error;
  platform::RemoveTree(path, error);
}

// Whether the two regular files hold the same bytes. Either missing or unreadable
// counts as a difference.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(platform::FileSystemPath(a), error);
  if (error || fs::file_size(platform::FileSystemPath(b), error) != size || error) return false;
  std::ifstream first(platform::FileSystemPath(a), std::ios::binary);
  std::ifstream second(platform::FileSystemPath(b), std::ios::binary);
  if (!first || !second) return false;
  constexpr std::streamsize kChunk = 64 * 1024;
  std::vector<char> firstChunk(kChunk), secondChunk(kChunk);
  for (;;) {
    first.read(firstChunk.data(), kChunk);
    second.read(secondChunk.data(), kChunk);
    const std::streamsize count = first.gcount();
    if (count != second.gcount() ||
        !std::equal(firstChunk.begin(), firstChunk.begin() + count, secondChunk.begin()))
      return false;
    if (count < kChunk) return !first.bad() && !second.bad();
  }
}

// The entries of `folder` by name, each with its own type (a link is a link, never
// followed). Empty, with `readable` false, when the folder cannot be listed.
std::vector<std::pair<std::string, fs::file_type>> EntryTypes(const std::string& folder, bool& readable) {
  std::vector<std::pair<std::string, fs::file_type>> entries;
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder, error))
    entries.emplace_back(entry.name, entry.type);
  readable = !error;
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Whether the live entry `live` equals the staged entry `staged` of type `type`: a
// regular file by its bytes, a folder by the names and types of its entries and each
// of them in turn. Anything else (a link, ...) is never taken as equal.
bool SameEntry(const std::string& staged, const std::string& live, fs::file_type type) {
  std::error_code error;
  if (fs::symlink_status(platform::FileSystemPath(live), error).type() != type) return false;
  if (type == fs::file_type::regular) return SameFile(staged, live);
  if (type != fs::file_type::directory) return false;
  bool stagedReadable = false;
  bool liveReadable = false;
  const auto stagedEntries = EntryTypes(staged, stagedReadable);
  const auto liveEntries = EntryTypes(live, liveReadable);
  if (!stagedReadable || !liveReadable || stagedEntries != liveEntries) return false;
  const char separator = platform::PathSeparator();
  return std::all_of(stagedEntries.begin(), stagedEntries.end(), [&](const auto& entry) {
    return SameEntry(staged + separator + entry.first, live + separator + entry.first, entry.second);
  });
}

// A folder a ready folder brings: its name and its identity when it was staged.
struct Arrival {
  std::string name;
  std::string identity;  // empty when unknown: then the folder at the name is the new one
};

// The record is the identity and the name of each folder, each ended by a zero
// character (which no name holds).
void WriteRecord(const std::string& path, const std::vector<Arrival>& arrivals) {
  std::string record;
  for (const Arrival& arrival : arrivals) record += arrival.identity + '\0' + arrival.name + '\0';
  std::ofstream file(platform::FileSystemPath(path), std::ios::binary);
  file.write(record.data(), static_cast<std::streamsize>(record.size()));
  file.close();
  if (!file) throw std::runtime_error("Could not write " + path);
}

std::vector<Arrival> ReadRecord(const std::string& path) {
  std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
  const std::string record{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<Arrival> arrivals;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t identityEnd = record.find('\0', pos);
    const std::size_t nameEnd =
        identityEnd == std::string::npos ? identityEnd : record.find('\0', identityEnd + 1);
    if (nameEnd == std::string::npos) break;
    arrivals.push_back(Arrival{record.substr(identityEnd + 1, nameEnd - identityEnd - 1),
                               record.substr(pos, identityEnd - pos)});
    pos = nameEnd + 1;
  }
  return arrivals;
}

// Puts the new folder `from` in the place of `to`. A live folder there is exchanged
// with it in one step where the system can (and the new one's identity is recorded,
// so a next run can tell which is which), leaving the old one at `from` to be removed;
// else it is first renamed to `old` inside the ready folder, and brought back when the
// new one cannot take its place.
void MoveFolderIntoPlace(const std::string& from, const std::string& to, const std::string& old,
                         bool mayExchange) {
  if (Exists(to)) {
    FaultPoint();
    if (mayExchange && platform::ExchangeEntries(from, to)) {
      FaultPoint();
      RemoveQuietly(from);
      return;
    }
    platform::MoveEntry(to, old);
  }
  FaultPoint();
  try {
    platform::MoveEntry(from, to);
  } catch (const std::runtime_error&) {
    if (Exists(old) && !Exists(to)) {
      try {
        platform::MoveEntry(old, to);
      } catch (const std::runtime_error&) {
        // The old folder stays in the ready folder; the failure below is reported.
      }
    }
    throw;
  }
}

// Moves every entry of the ready folder `ready` (with its trailing separator) into
// `signatureFolder`, then removes `ready`. A folder of the record whose identity has
// changed was exchanged already: what is left under its name is the old one.
void MoveReadyEntries(const std::string& ready, const std::string& signatureFolder,
                      platform::Flush flush = platform::Flush::OnCommit) {
  std::vector<Arrival> arrivals = ReadRecord(ready + kRecordName);
  const std::vector<Entry> entries = ListEntries(ready);
  for (const Entry& entry : entries) {
    const bool recorded = std::any_of(arrivals.begin(), arrivals.end(),
                                      [&](const Arrival& arrival) { return arrival.name == entry.name; });
    if (entry.isFolder && !recorded) arrivals.push_back(Arrival{entry.name, ""});
  }
  const auto moveFailed = [&](const std::string& name, const std::runtime_error& failure) {
    return std::runtime_error("Could not move " + ready + name + " into place as " + signatureFolder + name +
                              ": " + failure.what());
  };
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const std::string from = ready + arrivals[i].name;
    if (!IsFolder(from)) continue;  // in place already
    const std::string& identity = arrivals[i].identity;
    if (!identity.empty() && platform::EntryIdentity(from) != identity) {
      FaultPoint();
      RemoveQuietly(from);  // the old folder, exchanged out
      continue;
    }
    try {
      MoveFolderIntoPlace(from, signatureFolder + arrivals[i].name, ready + kOldPrefix + std::to_string(i),
                          !identity.empty());
    } catch (const std::runtime_error& failure) {
      throw moveFailed(arrivals[i].name, failure);
    }
  }
  for (const Entry& entry : entries) {
    if (entry.isFolder) continue;
    FaultPoint();
    try {
      platform::MoveEntry(ready + entry.name, signatureFolder + entry.name);
    } catch (const std::runtime_error& failure) {
      throw moveFailed(entry.name, failure);
    }
  }
  // The renames themselves on disk, before the ready folder is cleared away.
  if (flush == platform::Flush::OnCommit) platform::FlushFolder(signatureFolder);
  FaultPoint();
  RemoveQuietly(ready);
}

// What ended runs left in the signature folder: a ready folder is moved into place
// (or thrown away when that fails: the run that follows deploys afresh), anything
// else is removed. Ready folders come first, so that nothing they may need is gone
// before them; one a day old or older is thrown away, as newer runs deployed since.
// Returns what could not be removed, each with the system's reason.
std::vector<std::string> ClearLeftovers(const std::string& signatureFolder) {
  std::vector<std::string> problems;
  const auto remove = [&](const platform::Leftover& leftover) {
    try {
      platform::RemoveLeftover(leftover);
    } catch (const std::runtime_error& error) {
      problems.push_back(error.what());
    }
  };
  const char separator = platform::PathSeparator();
  std::vector<platform::Leftover> leftovers = platform::FindLeftovers(signatureFolder);
  std::stable_partition(leftovers.begin(), leftovers.end(),
                        [](const platform::Leftover& leftover) { return leftover.kind == "ready"; });
  for (const platform::Leftover& leftover : leftovers) {
    if (leftover.kind == "ready" && !leftover.old) {
      try {
        MoveReadyEntries(leftover.path + separator, signatureFolder);
      } catch (const std::runtime_error&) {
        remove(leftover);
      }
    } else {
      remove(leftover);
    }
  }
  return problems;
}

void CreateFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(platform::FileSystemPath(path), error);
  if (error) throw std::runtime_error("Could not create " + path + ": " + error.message());
}

// Makes `folder` and those above it that are missing, adding each it made to `made`.
// Another run ending its turn removes the empty folders it made, perhaps one this run
// has just seen: the folders are then looked for and made again.
void MakeFolders(const std::string& folder, std::vector<fs::path>& made) {
  constexpr int kAttempts = 100;
  fs::path path = platform::FileSystemPath(folder);
  if (!path.has_filename()) path = path.parent_path();
  for (int attempt = 1;; ++attempt) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = path; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend() && !error; ++it) {
      if (fs::create_directory(*it, error)) made.push_back(*it);
    }
    if (!error) return;
    if (error != std::errc::no_such_file_or_directory || attempt == kAttempts)
      throw std::runtime_error("Could not create " + folder + ": " + error.message());
  }
}

// Removes the folders, innermost first, those that are empty only.
void RemoveIfEmpty(const std::vector<fs::path>& folders) {
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code error;
    fs::remove(*it, error);
  }
}

void CheckTemplateFolder(const std::string& folder, int depth) {
  std::error_code error;
  const std::vector<platform::FolderEntry> entries = platform::ListFolder(folder, error);
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder.ends_with(platform::PathSeparator())
                                 ? folder + entry.name
                                 : folder + platform::PathSeparator() + entry.name;
    if (depth == 0 && entry.name.rfind(kWorkPrefix, 0) == 0)
      throw TemplateError("Template holds a name kept for the program's own work: " + path);
    // One look at the entry tells a link, a folder and a file's size.
    const platform::EntryFacts facts = platform::LookAt(path);
    if (facts.link) throw TemplateError("Template holds a link: " + path);
    if (facts.folder) {
      if (depth + 1 > kDeepestFolder) throw TemplateError("Template folder is nested too deeply: " + path);
      CheckTemplateFolder(path, depth + 1);
    } else if (facts.size > kLargestFile) {
      throw TemplateError("Template file is larger than 64 MB: " + path);
    }
  }
  if (error) throw std::runtime_error("Could not list " + folder + ": " + error.message());
}

}  // namespace

void CheckTemplate(const std::string& folder) { CheckTemplateFolder(folder, 0); }

SignatureFolderTurn::SignatureFolderTurn(const std::string& signatureFolder, std::chrono::milliseconds wait) {
  try {
    lock_.emplace(
        signatureFolder + kLockName, [&] { MakeFolders(signatureFolder, made_); }, wait);
  } catch (const platform::LockWaitExpired&) {
    RemoveIfEmpty(made_);
    throw std::runtime_error("Another run of pennrove has held the signature folder for " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                             " seconds");
  } catch (const std::runtime_error&) {
    RemoveIfEmpty(made_);
    throw;
  }
  problems_ = ClearLeftovers(signatureFolder);
}

SignatureFolderTurn::~SignatureFolderTurn() {
  lock_.reset();
  RemoveIfEmpty(made_);
}

namespace {

bool Written(const std::vector<std::string>& written, const std::string& name) {
  return std::any_of(written.begin(), written.end(),
                     [&](const std::string& file) { return platform::EqualIgnoringCase(file, name); });
}

// `entry` with the signature name `from` it begins with replaced by `to` (see
// BelongsToSignature); as it is when it is no entry of `from`, or without a `to`.
std::string Renamed(const std::string& entry, const std::string& from, const std::string& to) {
  if (to.empty() || !BelongsToSignature(entry, from)) return entry;
  return to + entry.substr(platform::PrefixLengthIgnoringCase(entry, from));
}

// The template's entries that the staging folder takes, each with the name it takes
// there (see Renamed): all but the files the caller writes itself.
std::vector<Entry> TemplateEntries(const std::string& templatePath, const std::vector<std::string>& written,
                                   const std::string& from, const std::string& to) {
  if (templatePath.empty()) return {};
  std::vector<Entry> entries = ListEntries(templatePath);
  for (Entry& entry : entries) entry.name = Renamed(entry.source = entry.name, from, to);
  std::erase_if(entries, [&](const Entry& entry) { return !entry.isFolder && Written(written, entry.name); });
  return entries;
}

fs::file_type TypeOf(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(platform::FileSystemPath(path), error).type();
}

// Whether the folder `live` holds exactly what `staged` and `original` hold together,
// `staged` winning where both hold a name (either may be missing): the signature as
// it would be once the template's entries join the staged ones.
bool SameMerged(const std::string& staged, const std::string& original, const std::string& live) {
  bool readable = false;
  std::map<std::string, fs::file_type> merged;
  for (const std::string& folder : {original, staged}) {
    if (TypeOf(folder) != fs::file_type::directory) continue;
    for (auto& [name, type] : EntryTypes(folder, readable)) {
      if (!readable) return false;
      merged[name] = type;
    }
  }
  const auto liveEntries = EntryTypes(live, readable);
  if (!readable || liveEntries.size() != merged.size()) return false;
  const char separator = platform::PathSeparator();
  for (const auto& [name, type] : liveEntries) {
    const auto found = merged.find(name);
    if (found == merged.end() || found->second != type) return false;
    const std::string fromStaged = staged + separator + name;
    const std::string fromOriginal = original + separator + name;
    const bool same = type == fs::file_type::directory
                          ? SameMerged(fromStaged, fromOriginal, live + separator + name)
                          : SameEntry(TypeOf(fromStaged) == type ? fromStaged : fromOriginal,
                                      live + separator + name, type);
    if (!same) return false;
  }
  return true;
}

}  // namespace

StagedSignature::StagedSignature(const std::string& templatePath, const std::string& signatureFolder,
                                 const std::vector<std::string>& written, const std::string& templateName,
                                 const std::string& stagedName, platform::Flush flush,
                                 platform::Placement placement)
    : signatureFolder_(signatureFolder),
      templatePath_(templatePath),
      written_(written),
      templateName_(templateName),
      stagedName_(stagedName),
      flush_(flush),
      inPlace_(placement == platform::Placement::Create) {
  if (!templatePath.empty()) CheckTemplate(templatePath);
  CreateFolder(signatureFolder_);
  if (inPlace_) {
    folder_ = signatureFolder_;
    committed_ = true;  // the caller's staging folder is the caller's to remove
    if (written_.empty() && !templatePath.empty()) CopyTemplate();
    return;
  }
  const std::string staging = signatureFolder_ + platform::WorkFolderName("staging");
  std::error_code error;
  if (!fs::create_directory(platform::FileSystemPath(staging), error) || error) {
    throw std::runtime_error("Could not create " + staging + ": " +
                             (error ? error.message() : std::string("it already exists")));
  }
  folder_ = staging + platform::PathSeparator();
  if (written_.empty() && !templatePath.empty()) CopyTemplate();
}

// The staged entries win over the template's: a folder that both hold (the companion
// folder with the user's photo) is set aside, the template's copied in its place, and
// the staged files moved back over it.
void StagedSignature::CopyTemplate() {
  const std::string source = templatePath_ + platform::PathSeparator() + "*.*";
  std::string staging = folder_;
  staging.pop_back();
  try {
    if (written_.empty()) return platform::CopyFiles({source}, staging);
    for (const Entry& entry : TemplateEntries(templatePath_, written_, templateName_, stagedName_)) {
      const std::string from = templatePath_ + platform::PathSeparator() + entry.source;
      const std::string staged = folder_ + entry.name;
      // A copy keeps the template's name until it is renamed into the staged one.
      const auto copy = [&] {
        platform::CopyFiles({from}, staging);
        if (entry.source != entry.name) platform::MoveEntry(folder_ + entry.source, staged);
      };
      if (TypeOf(staged) == fs::file_type::not_found) {
        copy();
      } else if (entry.isFolder && TypeOf(staged) == fs::file_type::directory) {
        const std::string aside = folder_ + platform::WorkFolderName("staged");
        platform::MoveEntry(staged, aside);
        copy();
        for (const Entry& file : ListEntries(aside))
          fs::rename(platform::FileSystemPath(aside + platform::PathSeparator() + file.name),
                     platform::FileSystemPath(staged + platform::PathSeparator() + file.name));
        RemoveQuietly(aside);
      }
    }
  } catch (const std::exception& reason) {
    throw std::runtime_error("Could not copy " + source + " to " + signatureFolder_ + ": " + reason.what());
  }
}

StagedSignature::~StagedSignature() {
  if (!committed_) RemoveQuietly(folder_);
}

// The template's other entries are compared where they lie and copied only when the
// signature changes: a logon with nothing new copies nothing.
bool StagedSignature::Changed() {
  if (changed_) return *changed_;
  std::vector<Entry> entries = ListEntries(folder_);
  if (!written_.empty()) {
    for (const Entry& entry : TemplateEntries(templatePath_, written_, templateName_, stagedName_)) {
      const auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry& staged) { return staged.name == entry.name; });
      if (same == entries.end()) {
        entries.push_back(entry);
      } else {
        same->source = entry.source;
      }
    }
  }
  const char separator = platform::PathSeparator();
  const bool unchanged = std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) {
    const std::string staged = folder_ + entry.name;
    const std::string original =
        templatePath_.empty()
            ? std::string()
            : templatePath_ + separator + (entry.source.empty() ? entry.name : entry.source);
    const std::string live = signatureFolder_ + entry.name;
    if (entry.isFolder) return TypeOf(live) == fs::file_type::directory && SameMerged(staged, original, live);
    return SameEntry(TypeOf(staged) == fs::file_type::regular ? staged : original, live,
                     fs::file_type::regular);
  });
  changed_ = !unchanged;
  return *changed_;
}

bool StagedSignature::Commit() {
  if (inPlace_) {
    if (!written_.empty() && !templatePath_.empty()) CopyTemplate();
    return true;
  }
  if (!Changed()) {
    RemoveQuietly(folder_);
    committed_ = true;  // nothing is left for the destructor to remove
    return false;
  }
  if (!written_.empty() && !templatePath_.empty()) CopyTemplate();
  const std::vector<Entry> entries = ListEntries(folder_);
  std::vector<Arrival> arrivals;
  for (const Entry& entry : entries) {
    const std::string live = signatureFolder_ + entry.name;
    if (!entry.isFolder && IsFolder(live)) {
      throw std::runtime_error("Could not move " + folder_ + entry.name + " into place: " + live +
                               " is a folder");
    }
    if (entry.isFolder && Exists(live) && !IsFolder(live)) {
      throw std::runtime_error("Could not move " + folder_ + entry.name + " into place: " + live +
                               " is not a folder");
    }
    if (entry.isFolder)
      arrivals.push_back(Arrival{entry.name, platform::EntryIdentity(folder_ + entry.name)});
  }
  FaultPoint();
  WriteRecord(folder_ + kRecordName, arrivals);
  const std::string ready = signatureFolder_ + platform::WorkFolderName("ready");
  std::string staging = folder_;
  staging.pop_back();
  // Everything staged (the copied template, the rewritten files, the companion files,
  // the record) goes to disk in one pass before the folder becomes ready: from then on
  // a power loss leaves either the live signature or a ready one the next run completes.
  if (flush_ == platform::Flush::OnCommit) platform::FlushTree(staging);
  FaultPoint();
  try {
    platform::MoveEntry(staging, ready);
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Could not move " + staging + " to " + ready + ": " + failure.what());
  }
  committed_ = true;  // from here the ready folder is the next run's to complete
  MoveReadyEntries(ready + platform::PathSeparator(), signatureFolder_, flush_);
  return true;
}

}  // namespace signature
