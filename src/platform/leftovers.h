// The names of a run's own temporary entries, and clearing away those that a run
// which no longer runs left behind.
//
// Every entry a run creates only for its own work carries ".pennrove-" with the
// identifier of the process that made it and a random number: a replacement file
// "<target>.pennrove-<process id>-<random>.tmp", and folders
// ".pennrove-<kind>-<process id>-<random>" (a signature being built, one ready to be
// moved into place, one being thrown away). A run killed halfway leaves such entries;
// the next run in the same folder recognises them and, when their process has ended,
// clears them away. The process identifier keeps two runs at once (the same user
// logged on twice) from touching each other's work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// "<target>.pennrove-<this process>-<random>.tmp": a fresh name for a temporary file
// beside `target`.
std::string TemporaryFileName(const std::string& target);

// ".pennrove-<kind>-<this process>-<random>": a fresh name for a work folder of the
// given kind (letters only).
std::string WorkFolderName(const std::string& kind);

// A work entry left in a folder by a process that no longer runs.
struct Leftover {
  std::string path;  // folder + name
  std::string kind;  // "tmp" for a temporary file, else the work folder's kind
};

// The work entries directly in `folder` (given with or without its trailing
// separator) whose process has ended. A folder that cannot be listed has none.
std::vector<Leftover> FindLeftovers(const std::string& folder);

// Removes a leftover, a folder with its contents; failures are ignored (a later run
// tries again).
void RemoveLeftover(const Leftover& leftover);

}  // namespace platform
