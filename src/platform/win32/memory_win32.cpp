#include "platform/memory.h"

namespace platform {

// Nothing is readied on Windows: the faults it saves were measured on POSIX only.
void ReadyMemoryForRun() {}

}  // namespace platform
