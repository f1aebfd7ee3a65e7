// How long the directory may keep a logon script waiting: every network call of the
// directory connection is bounded by its step's limit and by what is left of the limit
// of the whole conversation, whichever ends first.
#pragma once

#include <chrono>

struct DirectoryLimits {
  // Reaching the server and binding to it.
  std::chrono::milliseconds connect;
  // Each search, the reading of the server's root entry included.
  std::chrono::milliseconds search;
  // The bind and every search of one run together.
  std::chrono::milliseconds total;
};

// The limits the program runs with; tests hand TDirectory shorter ones.
inline constexpr DirectoryLimits kDirectoryLimits{std::chrono::seconds(5), std::chrono::seconds(10),
                                                  std::chrono::seconds(15)};
