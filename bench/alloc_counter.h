// Counts heap allocations of the whole process while `countingAllocations` is set: malloc,
// calloc, realloc and everything built on them (operator new, the stand-in's GlobalAlloc).
#pragma once

namespace bench {

extern bool countingAllocations;
extern long allocationsCounted;
// False in builds whose allocator belongs to a sanitizer: nothing is counted there.
bool AllocationsCountable();

}  // namespace bench
