// Questions about single files, moving one entry in one step, and paths for the C++
// file-system library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Whether `path` names an existing file (a folder does not count). Never fails.
// Windows: GetFileAttributesW.
bool FileExists(const std::string& path);

// The program's path text (UTF-8) as a path of the C++ file-system library, which
// every std::filesystem call and file stream of the program is given. Windows: built
// from the UTF-16 form, never from 8-bit text, which the library would read in the
// ANSI code page; a drive or network path in the long form ("\\?\C:\...",
// "\\?\UNC\server\..."), which the system takes at any length, and a name or a
// relative path as it is (never made absolute here, so that it can be joined to a
// folder). POSIX:
// the bytes as they are. Never fails. Folders are listed with ListFolder and removed
// with RemoveTree, not the library's iterators: on Windows they stop at MAX_PATH.
std::filesystem::path FileSystemPath(const std::string& path);

// The text (UTF-8) of a path of the C++ file-system library; Windows: without the
// long form's prefix, as the user wrote it. Never fails.
std::string PathText(const std::filesystem::path& path);

// One entry of a folder: its name and its own type (a link is a link, never followed;
// Windows: any reparse point is a link).
struct FolderEntry {
  std::string name;
  std::filesystem::file_type type = std::filesystem::file_type::unknown;
};

// The entries of `folder` ("." and ".." left out) in the order the system lists them.
// None, with `error` set, when the folder cannot be listed; a missing folder gives
// std::errc::no_such_file_or_directory. Whatever the length of the path, it is that
// folder that is listed and no other. Windows: FindFirstFileExW on the long form.
// POSIX: std::filesystem::directory_iterator.
std::vector<FolderEntry> ListFolder(const std::string& folder, std::error_code& error);

// Removes the entry `path`, a folder with everything in it (links are removed, never
// followed). Nothing to do when it does not exist. Each entry is tried once: what
// cannot go stays, and `error` holds the first failure. Windows: DeleteFileW and
// RemoveDirectoryW on the long form (read-only files too). POSIX:
// std::filesystem::remove_all.
void RemoveTree(const std::string& path, std::error_code& error);

// What `path` itself is, a link not followed: a link to somewhere else (POSIX: a
// symbolic link; Windows: any reparse point, such as a symbolic link or a junction,
// FILE_ATTRIBUTE_REPARSE_POINT), a folder, or a file of `size` bytes (0 for a link or
// a folder). All false and 0 when it does not exist or cannot be looked at. One
// look-up of the path, where a template of thousands of files is checked entry by
// entry; never fails.
struct EntryFacts {
  bool link = false;
  bool folder = false;
  std::uintmax_t size = 0;
};
EntryFacts LookAt(const std::string& path);

// Gives the file or folder `from` the name `to` in one step, on the same file system.
// An existing file `to` is replaced (a reader sees the old file or the new one, never
// neither); an existing folder `to` is not. Throws std::runtime_error carrying the
// system's reason only. POSIX: rename(2). Windows: MoveFileExW with
// MOVEFILE_WRITE_THROUGH, and MOVEFILE_REPLACE_EXISTING for a file.
void MoveEntry(const std::string& from, const std::string& to);

// Swaps the entries named `a` and `b` (both existing, on the same file system) in one
// step: a reader sees both old or both swapped, never either missing. Returns false,
// with nothing changed, where the system or the file system has no such step; throws
// std::runtime_error carrying the system's reason for any other failure.
// POSIX: renameat2(2) with RENAME_EXCHANGE (Linux), false on ENOSYS, EINVAL and
// ENOTSUP. Windows: always false.
bool ExchangeEntries(const std::string& a, const std::string& b);

// A text that names the file or folder at `path` itself, whatever its name: it stays
// the same when the entry is renamed and differs from that of every other entry that
// exists at the same time. Empty when the entry cannot be inspected. Links are not
// followed. POSIX: the device and inode numbers. Windows: the volume serial number
// and the file index.
std::string EntryIdentity(const std::string& path);

// Puts on disk what the folder `folder` holds at every depth, so that it survives a
// power loss: every file's content and every folder's list of entries, `folder`'s
// own included. Throws std::runtime_error carrying the path and the system's reason.
// POSIX: fsync(2) on every file and then every folder, links not followed. Windows: FlushFileBuffers on every
// file (links not followed); NTFS keeps folders' entries in its journal, which MoveFileExW with
// MOVEFILE_WRITE_THROUGH writes through.
void FlushTree(const std::string& folder);

// Puts on disk what each of `folders` (all on one file system) holds, as FlushTree
// does, in as few passes as the system allows: for a run that stages many folders at
// once and flushes them together before any goes live. Throws std::runtime_error
// carrying the path and the system's reason. POSIX: one syncfs(2) of their file
// system. Windows: FlushTree of each.
void FlushTrees(const std::vector<std::string>& folders);

// Puts on disk the list of entries of the folder `folder`, such as the renames into
// it. Throws std::runtime_error carrying the path and the system's reason. POSIX:
// fsync on the folder. Windows: nothing to flush (see FlushTree), only whether the
// folder is there.
void FlushFolder(const std::string& folder);

}  // namespace platform
