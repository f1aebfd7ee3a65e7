#include "platform/memory.h"

namespace platform {

// The Windows heap commits its memory in larger steps of its own: nothing to ready.
void ReadyMemoryForRun() {}

}  // namespace platform
