// The decoders' two ways out of decode/: where compressed bytes come from and where
// finished output goes. Declared here, defined once per program at link time: by extract/
// for the extractor (the archive file, the output file, progress and the message pump), and
// by decode/memory/ for tests, benchmarks and mksfx (memory to memory). No call through a
// pointer: the stub's loops call these as they would any function of their own. Plain C
// names, so that the build can name them to the linker: a program links exactly one
// definition, and two are an error (see cmake/Host.cmake).
#pragma once
#include <stdint.h>

// Exactly `count` bytes (1 to 32,768) of the entry's compressed data into `buffer`, or an
// Unwind: never fewer.
extern "C" void ReadCompressed(uint8_t* buffer, int count);
// A finished piece of output, `count` bytes (1 to 32,768), its CRC already folded: written
// whole, or an Unwind. May also Unwind to stop the entry (Cancel).
extern "C" void WriteDecoded(const uint8_t* bytes, int count);
