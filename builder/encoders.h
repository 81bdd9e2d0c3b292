// Encoders for the legacy ZIP methods: shrunk (1), reduced (2 to 5) and imploded (6).
// Each takes the whole content and returns the compressed bytes as stored in the archive.
// Output is deterministic: the same input always gives the same bytes. An empty input gives
// empty data, which is what our extractor expects of a size-0 entry; unzip and 7z however
// refuse an imploded entry without trees, so an archive meant for them stores empty files.
#pragma once
#include <cstdint>
#include <vector>

#include "decode/job.h"  // the implode variant's flag bits

namespace encoders {

// Method 1: LZW with 9- to 13-bit codes and partial clears once the dictionary is full.
std::vector<uint8_t> Shrink(const std::vector<uint8_t>& input);

// Methods 2 to 5: `factor` 1 to 4 (method = factor + 1), reaching back 512 << (factor - 1) bytes.
std::vector<uint8_t> Reduce(const std::vector<uint8_t>& input, int factor);

// General purpose bits that select the implode variant.
constexpr uint16_t kImplodeLargeWindow = FlagImplodeLargeWindow;
constexpr uint16_t kImplodeLiteralTree = FlagImplodeLiteralTree;

// Method 6 with the variant given by `flags` (only the two bits above are looked at); the entry
// must carry the same bits in its general purpose bit flag.
std::vector<uint8_t> Implode(const std::vector<uint8_t>& input, uint16_t flags);

struct Imploded {
  uint16_t flags = 0;  // the bits to store in the entry's general purpose bit flag
  std::vector<uint8_t> data;
};

// Method 6 with an 8 KB dictionary, with or without the literal tree, whichever is smaller.
Imploded ImplodeSmallest(const std::vector<uint8_t>& input);

}  // namespace encoders
