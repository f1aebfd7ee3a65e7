// The memory a run of the program works in.
#pragma once

namespace platform {

// Readies, early in an update, the heap memory that the update takes (the directory
// conversation, its answer and the signature's files, about a megabyte with the
// libraries' own): present at once, and kept by the process when freed, so that the
// blocks taken and freed again and again through the run are not handed back to the
// system and faulted in anew. On POSIX each page's first write is a fault of several
// microseconds, more on a virtual machine, and an update took a few hundred of them;
// on Windows nothing is done.
void ReadyMemoryForRun();

}  // namespace platform
