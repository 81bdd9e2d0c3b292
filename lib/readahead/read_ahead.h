// Reads at offsets of a file that does not change while it is read, served from two blocks
// of it read ahead. The extractor's walk reads its records a few dozen bytes at a time,
// alternating between the central directory and the entries' headers and data: two blocks,
// the one less recently used refilled where a read falls outside both, spare it a system
// call for each. Every result is the one reading the file each time would give.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ahead {

// Places up to `count` bytes of the file at `offset` into `to`: returns how many, fewer
// only where the file ends, or -1 for a read that failed. May throw instead; Read passes
// that on.
using Fill = std::function<long long(uint64_t offset, uint8_t* to, size_t count)>;

class Blocks {
 public:
  static constexpr size_t BlockSize = 64 * 1024;

  explicit Blocks(Fill fill) : fill_(std::move(fill)) {}
  // `count` bytes at `offset` into `to`: how many, fewer only where the file ends, or -1.
  // A read longer than a quarter block goes to the file directly.
  long long Read(uint64_t offset, uint8_t* to, size_t count);
  // Drops what was read ahead: the next read reads the file.
  void Forget();

 private:
  struct Block {
    uint64_t start = 0;
    size_t length = 0;
    std::vector<uint8_t> bytes;
  };
  Fill fill_;
  Block blocks_[2];
  int older_ = 0;
};

}  // namespace ahead
