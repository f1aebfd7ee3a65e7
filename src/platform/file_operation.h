// Copying and deleting groups of files and folders without asking anybody.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Copies every file and folder that matches one of the sources into
// destinationFolder, folders with their contents, replacing files of the same name
// (a folder of the same name receives the copied folder's contents) and creating
// destinationFolder when it is missing. A source is a path whose last component may
// hold the wildcards "*" and "?"; names match without regard to letter case, and "*.*"
// matches every name. A wildcard that matches nothing in an existing folder stands for
// no entries; any other source that matches nothing (a missing name or folder) is a
// failure. On a failure it throws std::runtime_error after handling every other source,
// with the first failure's path and the system's reason ("<path>: <reason>"); nothing
// is shown and nobody is asked.
// Windows: FindFirstFileExW, CreateDirectoryW and CopyFileW on absolute long paths
// ("\\?\"), which the shell's file operation does not take.
void CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder);

// Deletes every file and folder that matches one of the sources (same rules), folders
// with their contents, permanently. Throws std::runtime_error as CopyFiles does when
// something could not be deleted or a source that may not match nothing matched nothing.
// Windows: FindFirstFileExW and RemoveTree (platform/file_system.h) on absolute long paths.
void DeleteFiles(const std::vector<std::string>& sources);

}  // namespace platform
