// The names of a run's own temporary entries, and clearing away those that a run
// which no longer runs left behind.
//
// Every entry a run creates only for its own work carries ".pennrove-" with who made
// it (the machine, the process identifier and the process's start time) and a random
// number: a replacement file "<target>.pennrove-<host>-<process>-<start>-<random>.tmp",
// and folders ".pennrove-<kind>-<host>-<process>-<start>-<random>" (a signature being
// built, one ready to be moved into place, one being thrown away). A run killed
// halfway leaves such entries; a later run in the same folder recognises them and
// clears them away once their process has ended. The folder may be shared by several
// machines (roaming application data), and a process identifier means something only
// on the machine that gave it: a process of this machine has ended when no process has
// its identifier or the one that has it started at another time; the work of another
// machine is left alone until it is a day old.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// "<target>.pennrove-<this run>-<random>.tmp": a fresh name for a temporary file
// beside `target`.
std::string TemporaryFileName(const std::string& target);

// ".pennrove-<kind>-<this run>-<random>": a fresh name for a work folder of the given
// kind (letters only).
std::string WorkFolderName(const std::string& kind);

// A work entry left in a folder by a process that no longer runs.
struct Leftover {
  std::string path;  // folder + name
  std::string kind;  // "tmp" for a temporary file, else the work folder's kind
  bool old = false;  // a day old or older
};

// The work entries directly in `folder` (given with or without its trailing
// separator) of processes that have ended: those of this machine whose process is
// gone, and any a day old or older. A folder that cannot be listed has none.
std::vector<Leftover> FindLeftovers(const std::string& folder);

// Removes a leftover, a folder with its contents. Throws std::runtime_error ("Could not
// remove <path>: <reason>") when something of it stays; what could go went.
void RemoveLeftover(const Leftover& leftover);

}  // namespace platform
