// Readying heap memory ahead of the allocations that will take it.
#pragma once

#include <cstddef>

namespace platform {

// Takes `bytes` from the system in one step and hands them back to the allocator, which
// keeps them (blocks this large and smaller come from the heap, and freed memory stays
// with the process until it ends), so that the allocations to come find their memory
// present instead of faulting it in a page at a time. With `hugePages`, the block is
// asked for in huge pages where the system gives them on request (transparent huge
// pages in "madvise" mode). Either request may be refused (no huge pages, Linux before
// 5.14): the memory then comes as it would anyway, a page at a time as it is first
// written. The allocator's thresholds are only ever raised.
void ReadyHeap(std::size_t bytes, bool hugePages);

}  // namespace platform
