// The form of a path that the wide file functions take at any length. Holds no Windows
// header.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// `path` (UTF-8) as the wide file functions take it whatever its length. A drive path
// ("C:\...") or network path ("\\server\share\...") gets "/" as "\" and "." and ".."
// resolved (GetFullPathNameW), then "\\?\" before it ("\\?\UNC\server\share\..." for a
// network path), which lifts the MAX_PATH limit and every other change the system
// would make to the text. Any other path (a name, a relative path, the empty path)
// stays as it is, never made absolute against the current folder here: it is joined
// to a folder, or the system takes it as given. A path already in the long form, or a
// device path ("\\.\"), stays as it is. Never fails.
std::wstring SystemPath(std::string_view path);

// `path` without the "\\?\" (or "\\?\UNC\" back to "\\") that SystemPath puts before
// it: the path as the program shows it.
std::wstring WithoutLongPathPrefix(std::wstring_view path);

}  // namespace platform::win32
