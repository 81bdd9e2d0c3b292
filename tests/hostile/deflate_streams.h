// Hand-made deflate streams for hostile entries: cheap to make however much they expand.
#pragma once
#include <cstdint>
#include <vector>

namespace hostile {

// One dynamic block: a literal 0, then `matches` matches of length 258 at distance 1, then
// the end of the block: 1 + 258 * matches zero bytes from two bits per match.
std::vector<uint8_t> ZeroBomb(uint64_t matches);
// `count` empty blocks (fixed-code blocks holding only the end-of-block code, or stored
// blocks of length 0), then a final fixed block with the bytes of `text`.
std::vector<uint8_t> EmptyBlocksThen(int count, bool stored, const std::vector<uint8_t>& text);

}  // namespace hostile
