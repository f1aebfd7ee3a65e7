#include "signature/staged_signature.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/leftovers.h"
#include "platform/paths.h"
#include "signature/signature_folders.h"

namespace fs = std::filesystem;

namespace signature {

namespace {

struct Entry {
  std::string name;
  bool isFolder = false;
};

// The entries of `folder`, folders first (a signature's companion folder is in place
// before the page that refers to it), each group in name order.
std::vector<Entry> ListEntries(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(platform::FileSystemPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const bool isFolder = it->symlink_status(error).type() == fs::file_type::directory;
    entries.push_back(Entry{platform::PathText(it->path().filename()), isFolder});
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
  fs::remove_all(platform::FileSystemPath(path), error);
}

// Puts the folder `from` in the place of `to`: the live entry, if any, goes aside
// under a trash name first (a folder cannot replace another in one step), is brought
// back when the new one cannot take its place, and is removed once it can.
void MoveFolderIntoPlace(const std::string& from, const std::string& to, const std::string& signatureFolder) {
  std::string trash;
  if (Exists(to)) {
    trash = signatureFolder + platform::WorkFolderName("trash");
    platform::MoveEntry(to, trash);
  }
  try {
    platform::MoveEntry(from, to);
  } catch (const std::runtime_error&) {
    if (!trash.empty()) {
      try {
        platform::MoveEntry(trash, to);
      } catch (const std::runtime_error&) {
        // The old folder stays under its trash name; the failure below is reported.
      }
    }
    throw;
  }
  if (!trash.empty()) RemoveQuietly(trash);
}

// Moves every entry of the ready folder `ready` (with its trailing separator) into
// `signatureFolder`, then removes `ready`.
void MoveReadyEntries(const std::string& ready, const std::string& signatureFolder) {
  for (const Entry& entry : ListEntries(ready)) {
    const std::string from = ready + entry.name;
    const std::string to = signatureFolder + entry.name;
    try {
      if (entry.isFolder) {
        MoveFolderIntoPlace(from, to, signatureFolder);
      } else {
        platform::MoveEntry(from, to);
      }
    } catch (const std::runtime_error& failure) {
      throw std::runtime_error("Could not move " + from + " into place as " + to + ": " + failure.what());
    }
  }
  RemoveQuietly(ready);
}

// What ended runs left in the signature folder: a ready folder is moved into place
// (or thrown away when that fails: the run that follows deploys afresh), anything
// else is removed.
void ClearLeftovers(const std::string& signatureFolder) {
  const char separator = platform::PathSeparator();
  for (const platform::Leftover& leftover : platform::FindLeftovers(signatureFolder)) {
    if (leftover.kind == "ready") {
      try {
        MoveReadyEntries(leftover.path + separator, signatureFolder);
      } catch (const std::runtime_error&) {
        platform::RemoveLeftover(leftover);
      }
    } else {
      platform::RemoveLeftover(leftover);
    }
  }
}

void CreateFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(platform::FileSystemPath(path), error);
  if (error) throw std::runtime_error("Could not create " + path + ": " + error.message());
}

}  // namespace

void RefuseLinks(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator it(platform::FileSystemPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string path = platform::PathText(it->path());
    if (platform::IsLink(path)) throw std::runtime_error("Template holds a link: " + path);
    if (IsFolder(path)) RefuseLinks(path);
  }
  if (error) throw std::runtime_error("Could not list " + folder + ": " + error.message());
}

StagedSignature::StagedSignature(const std::string& templatePath, const std::string& signatureFolder)
    : signatureFolder_(signatureFolder) {
  RefuseLinks(templatePath);
  CreateFolder(signatureFolder_);
  ClearLeftovers(signatureFolder_);
  const std::string staging = signatureFolder_ + platform::WorkFolderName("staging");
  std::error_code error;
  if (!fs::create_directory(platform::FileSystemPath(staging), error) || error) {
    throw std::runtime_error("Could not create " + staging + ": " +
                             (error ? error.message() : std::string("it already exists")));
  }
  folder_ = staging + platform::PathSeparator();
  const std::string source = templatePath + platform::PathSeparator() + "*.*";
  if (!platform::CopyFiles({source}, staging)) {
    RemoveQuietly(staging);
    throw std::runtime_error("Could not copy " + source + " to " + signatureFolder_);
  }
}

StagedSignature::~StagedSignature() {
  if (!committed_) RemoveQuietly(folder_);
}

void StagedSignature::Commit() {
  const std::vector<Entry> entries = ListEntries(folder_);
  for (const Entry& entry : entries) {
    const std::string live = signatureFolder_ + entry.name;
    if (!entry.isFolder && IsFolder(live)) {
      throw std::runtime_error("Could not move " + folder_ + entry.name + " into place: " + live +
                               " is a folder");
    }
  }
  const std::string ready = signatureFolder_ + platform::WorkFolderName("ready");
  std::string staging = folder_;
  staging.pop_back();
  try {
    platform::MoveEntry(staging, ready);
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Could not move " + staging + " to " + ready + ": " + failure.what());
  }
  committed_ = true;  // from here the ready folder is the next run's to complete
  MoveReadyEntries(ready + platform::PathSeparator(), signatureFolder_);
}

}  // namespace signature
