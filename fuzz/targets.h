// The fuzz targets: each takes one input and checks its invariants, aborting when one
// fails. libFuzzer binaries call one of them; the replay programs call them on the files
// kept in fuzz/regressions/<name>/: fuzz_replay those on the stand-in (whole_run, entry_path,
// differential, test_verdict), fuzz_replay_decoders the single decoders on their memory seam.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

// The whole run on the stand-in: the test image followed by the input as the archive.
int FuzzWholeRun(const uint8_t* data, size_t size);
// The same run checked against an independent reader of the input (fuzz/zip_reader.h).
int FuzzDifferential(const uint8_t* data, size_t size);
// mksfx --test's verdict against the same run (fuzz/test_verdict_target.cpp).
int FuzzTestVerdict(const uint8_t* data, size_t size);
// One decoder alone. Input: declared uncompressed size (4 bytes, little-endian, cut to
// 4 MB), one byte of variant (explode's flag bits 1 and 2, reduce's factor in bits 0-1,
// bit 7 clear/set for a declared compressed size one byte short of the stream), the stream.
int FuzzInflate(const uint8_t* data, size_t size);
int FuzzExplode(const uint8_t* data, size_t size);
int FuzzUnshrink(const uint8_t* data, size_t size);
int FuzzUnreduce(const uint8_t* data, size_t size);
// BuildEntryPath. Input: one byte choosing the destination, then the stored name.
int FuzzEntryPath(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // also the folder of its regressions and corpus
  int (*run)(const uint8_t* data, size_t size);
};
// The targets of this program: target_table.cpp or decoder_target_table.cpp.
extern const Target targets[];
extern const int targetCount;

}  // namespace fuzz
