// The signature folder and the whole-file operations on it. Every copy and delete goes
// through platform::CopyFiles / DeleteFiles; a failed operation is reported as an
// exception, so the run ends with "ERROR: " rather than claiming success.
#include "signature/signature_folders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/leftovers.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "text/ascii.h"

namespace signature {

namespace {

// Whether `c`, the first byte of a character, may continue a word: an ASCII letter or
// digit, or any character beyond ASCII (whose first UTF-8 byte is above 127), which is
// taken as a letter, so "acmeé" stays another signature than "acme".
bool ContinuesWord(char c) {
  return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Whether `entry` belongs to the signature `name`: the entry named exactly `name`, or
// `name` followed by anything that does not continue the word (".htm", "_files",
// "-Dateien", " (jdoe@corp.example).htm"). So "acme2.htm" and "acmeCorp.htm", which
// belong to other signatures, are no part of "acme". Letter case is ignored for every
// letter as Windows file names ignore it ("podpis łÓdź" names "Podpis Łódź.htm"), and
// the same rule holds on every platform.
bool BelongsToSignature(const std::string& entry, const std::string& name) {
  const std::size_t matched = platform::PrefixLengthIgnoringCase(entry, name);
  if (matched == std::string::npos) return false;
  return matched == entry.size() || !ContinuesWord(entry[matched]);
}

std::string ApplicationDataFolder() { return platform::ApplicationDataFolder(); }

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.back() != '.' && name.back() != ' ' &&
         std::none_of(name.begin(), name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c) != nullptr;
         });
}

std::string SignatureFolderName(const std::string& localizedName) {
  return IsPlainFileName(localizedName) ? localizedName : "signatures";
}

// Without an application-data folder the signature folder would fall back to the root
// of the file system; the run refuses that instead.
std::string SignatureFolder(const std::string& localizedName) {
  const std::string base = ApplicationDataFolder();
  if (base.empty()) throw std::runtime_error("Could not determine the application data folder");
  const char separator = platform::PathSeparator();
  return base + separator + "microsoft" + separator + SignatureFolderName(localizedName) + separator;
}

bool IsValidSignatureName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:*?") == std::string::npos;
}

namespace {

// The callers check names first; this keeps a path or an empty name (which every entry
// would "begin with") away from the folder operations whoever calls them.
void RequireValidName(const std::string& name) {
  if (!IsValidSignatureName(name)) throw std::runtime_error("Invalid signature name: " + name);
}

// The paths of the entries of `folder` that belong to the signature `name`; none when
// the folder does not exist.
std::vector<std::string> SignatureEntries(const std::string& folder, const std::string& name) {
  std::error_code error;
  const std::vector<platform::FolderEntry> entries = platform::ListFolder(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return {};  // no signatures at all
    throw std::runtime_error("Could not list " + folder + ": " + error.message());
  }
  std::vector<std::string> found;
  for (const platform::FolderEntry& entry : entries) {
    if (BelongsToSignature(entry.name, name)) found.push_back(folder + entry.name);
  }
  return found;
}

// `path` made absolute, with links and "." / ".." resolved as far as it exists.
std::filesystem::path ResolvedPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
  if (!resolved.has_filename()) resolved = resolved.parent_path();  // "folder/" is the folder
  return resolved;
}

// Whether `inner` is `outer` or lies inside it, comparing names without regard to
// letter case (as Windows does; elsewhere this errs on the side of refusing).
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (in == inner.end() || !platform::EqualIgnoringCase(platform::PathText(*in), platform::PathText(*out)))
      return false;
  }
  return true;
}

// A destination inside what is being copied (a folder of the signature, or the
// signature folder itself) would copy the signature into itself without end.
bool CopiesIntoItself(const std::string& folder, const std::string& name, const std::string& destination) {
  const std::filesystem::path target = ResolvedPath(platform::FileSystemPath(destination));
  const std::filesystem::path source = ResolvedPath(platform::FileSystemPath(folder));
  if (!IsWithin(target, source)) return false;
  if (IsWithin(source, target)) return true;  // the signature folder itself
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(platform::PathText(source), error)) {
    if (BelongsToSignature(entry.name, name) &&
        IsWithin(target, ResolvedPath(source / platform::FileSystemPath(entry.name))))
      return true;
  }
  return false;
}

// The first file or folder in `destination` that copying `entries` there would write
// over: a file of an entry's name, a file inside a folder entry's copy, or anything
// that is no folder where a folder goes. Empty when there is none.
std::string FirstClash(const std::vector<std::string>& entries, const std::string& destination) {
  namespace fs = std::filesystem;
  const fs::path target = platform::FileSystemPath(destination);
  const auto clashes = [](const fs::path& source, const fs::path& copy) {
    std::error_code error;
    const fs::file_status there = fs::symlink_status(copy, error);
    return fs::exists(there) &&
           !(fs::is_directory(there) && fs::is_directory(fs::symlink_status(source, error)));
  };
  // The entries below `source`, each beside its place below `copy`, folders followed.
  const auto firstInside = [&](const auto& self, const fs::path& source,
                               const fs::path& copy) -> std::string {
    std::error_code error;
    for (const platform::FolderEntry& entry : platform::ListFolder(platform::PathText(source), error)) {
      const fs::path name = platform::FileSystemPath(entry.name);
      if (clashes(source / name, copy / name)) return platform::PathText(copy / name);
      if (entry.type == fs::file_type::directory) {
        if (const std::string clash = self(self, source / name, copy / name); !clash.empty()) return clash;
      }
    }
    return {};
  };
  for (const std::string& entry : entries) {
    const fs::path source = platform::FileSystemPath(entry);
    const fs::path copy = target / source.filename();
    if (clashes(source, copy)) return platform::PathText(copy);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(copy, error))) continue;
    if (const std::string clash = firstInside(firstInside, source, copy); !clash.empty()) return clash;
  }
  return {};
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Clears away the work folders that ended runs left in `folder`; what cannot go stays
// for a later run.
void ClearLeftovers(const fs::path& folder) {
  for (const platform::Leftover& leftover : platform::FindLeftovers(platform::PathText(folder))) {
    try {
      platform::RemoveLeftover(leftover);
    } catch (const std::runtime_error&) {
    }
  }
}

// The entries with the web page first or last: Outlook lists a signature by its page,
// so a signature whose page arrives last is complete, and one whose page goes first is
// gone.
std::vector<fs::path> WithPage(std::vector<fs::path> entries, const std::string& name, bool first) {
  std::stable_partition(entries.begin(), entries.end(), [&](const fs::path& entry) {
    return platform::EqualIgnoringCase(platform::PathText(entry.filename()), name + ".htm") == first;
  });
  return entries;
}

std::vector<fs::path> EntriesOf(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(platform::PathText(folder), error))
    entries.push_back(folder / platform::FileSystemPath(entry.name));
  if (error) throw fs::filesystem_error("Could not list", folder, error);
  return entries;
}

// Moves `from` to `to` by renames: whole when `to` is not there, else (a folder into a
// folder) entry by entry.
void MoveInto(const fs::path& from, const fs::path& to) {
  if (!fs::exists(fs::symlink_status(to))) return fs::rename(from, to);
  for (const fs::path& entry : EntriesOf(from)) MoveInto(entry, to / entry.filename());
  fs::remove(from);
}

// Copies `entries` into a work folder made in `parent` (which `destination` is, or lies
// in) and moves the copy into place: as `destination` itself when it does not exist
// yet, in one rename; else entry by entry, the page last.
void CopyIntoPlace(const std::vector<std::string>& entries, const std::string& name,
                   const fs::path& destination) {
  const bool exists = fs::exists(fs::symlink_status(destination));
  const fs::path parent = exists ? destination : destination.parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  ClearLeftovers(parent.empty() ? fs::path(".") : parent);
  const fs::path staging = (parent.empty() ? fs::path(".") : parent) / platform::WorkFolderName("extract");
  fs::create_directory(staging);
  try {
    platform::CopyFiles(entries, platform::PathText(staging));
    platform::FlushTree(platform::PathText(staging));
    if (!exists) {
      fs::rename(staging, destination);
    } else {
      for (const fs::path& entry : WithPage(EntriesOf(staging), name, false))
        MoveInto(entry, destination / entry.filename());
      fs::remove(staging);
    }
    platform::FlushFolder(platform::PathText(parent.empty() ? fs::path(".") : parent));
  } catch (...) {
    std::error_code ignored;
    platform::RemoveTree(platform::PathText(staging), ignored);
    throw;
  }
}

}  // namespace

bool CopySignatureOut(const std::string& folder, const std::string& name, const std::string& destination) {
  RequireValidName(name);
  const std::vector<std::string> entries = SignatureEntries(folder, name);
  const std::string webPage = name + ".htm";
  if (std::none_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return platform::EqualIgnoringCase(entry.substr(folder.size()), webPage) &&
               platform::FileExists(entry);
      }))
    return false;
  const std::string failure = "Could not copy signature " + name + " from " + folder + " to " + destination;
  if (CopiesIntoItself(folder, name, destination)) throw std::runtime_error(failure);
  if (const std::string clash = FirstClash(entries, destination); !clash.empty())
    throw std::runtime_error("Could not extract signature " + name + ": " + clash + " already exists");
  fs::path target = platform::FileSystemPath(destination);
  if (!target.has_filename()) target = target.parent_path();  // "folder/" is the folder
  try {
    CopyIntoPlace(entries, name, target);
  } catch (const std::exception& reason) {
    throw std::runtime_error(failure + ": " + reason.what());
  }
  return true;
}

// The entries are first moved aside into one work folder, the page first, each in one
// rename, and only then deleted: a removal stopped part-way leaves the signature whole
// or gone from the user's view, and the work folder for the next run to clear away.
void DeleteSignatureEntries(const std::string& folder, const std::string& name,
                            const std::vector<std::string>& spared) {
  RequireValidName(name);
  std::vector<fs::path> doomed;
  const auto isSpared = [&](const std::string& path) {
    const std::string entry = path.substr(folder.size());
    return std::any_of(spared.begin(), spared.end(), [&](const std::string& other) {
      return !platform::EqualIgnoringCase(other, name) && BelongsToSignature(other, name) &&
             BelongsToSignature(entry, other);
    });
  };
  for (const std::string& entry : SignatureEntries(folder, name)) {
    if (!isSpared(entry)) doomed.push_back(platform::FileSystemPath(entry));
  }
  if (doomed.empty()) return;
  doomed = WithPage(std::move(doomed), name, true);
  const std::string failure = "Could not delete every file of signature " + name + " in " + folder + ": ";
  const fs::path aside = platform::FileSystemPath(folder + platform::WorkFolderName("removed"));
  std::error_code error;
  if (!fs::create_directory(aside, error) || error)
    throw std::runtime_error(failure + platform::PathText(aside) + ": " + error.message());
  for (const fs::path& entry : doomed) {
    fs::rename(entry, aside / entry.filename(), error);
    if (error) {
      const std::string reason = error.message();
      fs::remove(aside, error);  // goes only when nothing was moved yet
      throw std::runtime_error(failure + platform::PathText(entry) + ": " + reason);
    }
  }
  try {
    platform::DeleteFiles({platform::PathText(aside)});
  } catch (const std::runtime_error& reason) {
    throw std::runtime_error(failure + reason.what());
  }
}

}  // namespace signature
