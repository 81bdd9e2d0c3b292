// Packs bit fields into bytes, first field in the lowest bits, as all ZIP methods read them.
#pragma once
#include <cstdint>
#include <vector>

namespace encoders {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Appends the low `count` bits of `value` (count at most 32), lowest bit first.
  void Put(uint32_t value, int count) {
    pending_ |= static_cast<uint64_t>(value & Mask(count)) << pendingCount_;
    pendingCount_ += count;
    while (pendingCount_ >= 8) {
      out_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      pendingCount_ -= 8;
    }
  }

  // Writes the last partial byte, padded with zero bits.
  void Flush() {
    if (pendingCount_ > 0) out_.push_back(static_cast<uint8_t>(pending_));
    pending_ = 0;
    pendingCount_ = 0;
  }

 private:
  static uint32_t Mask(int count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  int pendingCount_ = 0;
};

}  // namespace encoders
