// The machine word the decoders copy and load bits in: 32 bits in the stub. A test build may
// ask for 32 bits on a 64-bit host, to run the stub's own arithmetic there.
#pragma once
#include <stdint.h>

#ifdef KORVALIN_BIT_WORD_32
using MachineWord = uint32_t;
#else
using MachineWord = uintptr_t;
#endif
