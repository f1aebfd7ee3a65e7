// How long the directory may keep a logon script waiting: every network call of the
// directory connection is bounded by one of these.
#pragma once

#include <chrono>

// Reaching the server and binding to it.
inline constexpr std::chrono::seconds kDirectoryConnectTimeout{5};
// Each search, the reading of the server's root entry included.
inline constexpr std::chrono::seconds kDirectorySearchTimeout{10};
