/*
 * Copies small reads out of two blocks that are refilled from the requested offset itself, not
 * from an aligned one, and joins the pieces where a read crosses a block's end.
 */
#include "lib/readahead/read_ahead.h"

#include <cstring>

namespace ahead {

long long Blocks::Read(uint64_t offset, uint8_t* to, size_t count) {
  if (count > BlockSize / 4) return fill_(offset, to, count);
  size_t done = 0;
  while (done < count) {
    Block* block = nullptr;
    for (Block& b : blocks_) {
      if (offset >= b.start && offset - b.start < b.length) block = &b;
    }
    if (block == nullptr) {
      block = &blocks_[older_];
      // Emptied before the fill, so a read that fails or throws leaves no old range over
      // overwritten bytes.
      block->length = 0;
      block->bytes.resize(BlockSize);
      long long got = fill_(offset, block->bytes.data(), BlockSize);
      if (got < 0) return -1;
      if (got == 0) break;  // the file ends here
      block->start = offset;
      block->length = (size_t)got;
    }
    // Whichever block served this piece, the other is refilled next.
    older_ = block == &blocks_[0] ? 1 : 0;
    size_t take = block->length - (size_t)(offset - block->start);
    if (take > count - done) take = count - done;
    std::memcpy(to + done, block->bytes.data() + (offset - block->start), take);
    done += take;
    offset += take;
  }
  return (long long)done;
}

void Blocks::Forget() {
  for (Block& b : blocks_) b.length = 0;
}

}  // namespace ahead
