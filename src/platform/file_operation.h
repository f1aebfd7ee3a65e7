// Copying and deleting groups of files and folders without asking anybody.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Copies every file and folder that matches one of the sources into
// destinationFolder, folders with their contents, replacing entries of the same name
// and creating destinationFolder when it is missing. A source is a path whose last
// component may hold the wildcards "*" and "?"; "*.*" matches every name. Returns false
// when something could not be copied; nothing is shown and nobody is asked.
// Windows: SHFileOperationW (FO_COPY, flags 0x614), absolute paths.
bool CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder);

// Deletes every file and folder that matches one of the sources (same wildcard rules),
// folders with their contents, permanently. Returns false when something could not be
// deleted. Windows: SHFileOperationW (FO_DELETE, flags 0x614), absolute paths.
bool DeleteFiles(const std::vector<std::string>& sources);

}  // namespace platform
