// The bits of the hostile deflate streams, spelled out.
#include "tests/hostile/deflate_streams.h"

#include <cstddef>
#include <utility>

namespace hostile {
namespace {

// Bits in stream order; runs of zero bits are appended without a loop per bit.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) Bit((value >> i) & 1);
  }
  // A Huffman code, its first bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) Bit((code >> i) & 1);
  }
  void Zeros(uint64_t count) {
    used_ += count;
    bytes_.resize((size_t)((used_ + 7) / 8), 0);
  }
  void Align() { Zeros((8 - used_ % 8) % 8); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Bit(uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= (uint8_t)(1u << (used_ % 8));
    used_++;
  }
  std::vector<uint8_t> bytes_;
  uint64_t used_ = 0;
};

// A fixed-code literal: 0-143 take 8 bits from 0x30, 144-255 9 bits from 0x190.
void FixedLiteral(BitWriter& out, uint8_t b) {
  if (b < 144) {
    out.Code(0x30u + b, 8);
  } else {
    out.Code(0x190u + (b - 144u), 9);
  }
}

}  // namespace

std::vector<uint8_t> ZeroBomb(uint64_t matches) {
  BitWriter out;
  out.Bits(1, 1);   // final
  out.Bits(2, 2);   // dynamic
  out.Bits(29, 5);  // 286 literal/length codes
  out.Bits(0, 5);   // 1 distance code
  out.Bits(14, 4);  // 18 code-length code lengths
  // In header order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 18 gets 1 bit, 1 and 2 get 2.
  const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (int symbol : order) out.Bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
  // Code-length codes: 18 -> 0, 1 -> 10, 2 -> 11.
  auto length = [&](int l) { out.Code(l == 1 ? 2 : 3, 2); };
  auto zeros = [&](int n) {  // 11 to 138 zero lengths
    out.Code(0, 1);
    out.Bits((uint32_t)(n - 11), 7);
  };
  length(2);               // literal 0
  zeros(138);              // 1..138
  zeros(117);              // 139..255
  length(2);               // 256, the end of the block
  zeros(28);               // 257..284
  length(1);               // 285: length 258
  length(1);               // distance 0: distance 1
  // Literal/length codes: 285 -> 0, 0 -> 10, 256 -> 11; the distance code is 0.
  out.Code(2, 2);
  out.Zeros(2 * matches);
  out.Code(3, 2);
  return out.Take();
}

std::vector<uint8_t> EmptyBlocksThen(int count, bool stored, const std::vector<uint8_t>& text) {
  BitWriter out;
  for (int i = 0; i < count; i++) {
    out.Bits(0, 1);
    if (stored) {
      out.Bits(0, 2);
      out.Align();
      out.Bits(0x0000, 16);
      out.Bits(0xFFFF, 16);
    } else {
      out.Bits(1, 2);
      out.Code(0, 7);  // end of block
    }
  }
  out.Bits(1, 1);
  out.Bits(1, 2);
  for (uint8_t b : text) FixedLiteral(out, b);
  out.Code(0, 7);
  return out.Take();
}

}  // namespace hostile
