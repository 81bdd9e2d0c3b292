// Heap allocation counter: the C library's allocator behind counting front ends.
#include "bench/alloc_counter.h"

#include <cstddef>

namespace bench {
bool countingAllocations = false;
long allocationsCounted = 0;
}  // namespace bench

#if defined(__SANITIZE_ADDRESS__)
namespace bench {
bool AllocationsCountable() { return false; }
}  // namespace bench
#else
extern "C" {
// glibc's own entry points to its allocator. Calling malloc from the front ends below would
// re-enter them without end. Blocks still come from glibc's heap, so its free needs no counterpart
// here.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  if (bench::countingAllocations) bench::allocationsCounted++;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (bench::countingAllocations) bench::allocationsCounted++;
  return __libc_calloc(count, size);
}

// Counts one per call, even when the block is resized in place: malloc, then realloc, adds 2.
void* realloc(void* block, size_t size) {
  if (bench::countingAllocations) bench::allocationsCounted++;
  return __libc_realloc(block, size);
}
}

namespace bench {
bool AllocationsCountable() { return true; }
}  // namespace bench
#endif
