// Hand-made compressed streams for the legacy decoders' edge cases: fields packed least
// significant bit first, and the code pieces the three methods are made of.
#pragma once
#include <cstdint>
#include <vector>

class StreamWriter {
 public:
  // The low `count` bits of `value`, lowest first.
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= (uint8_t)(1u << (used_ % 8));
      used_++;
    }
  }
  // A prefix code of `length` bits, first bit of the code first, every bit complemented,
  // as imploded data stores them.
  void ComplementedCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) Bits(~(code >> i) & 1, 1);
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }
  int BitCount() const { return used_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Imploded data with trees of equal-length codes: 256 literals of 8 bits, 64 lengths and
// 64 distance symbols of 6 bits each. The canonical code of symbol s is then s itself.
class ImplodeWriter {
 public:
  explicit ImplodeWriter(uint16_t flags) : flags_(flags) {
    if (LiteralTree()) UniformTree(256, 8);
    UniformTree(64, 6);
    UniformTree(64, 6);
  }
  bool LiteralTree() const { return flags_ & 4; }
  int LowBits() const { return (flags_ & 2) ? 7 : 6; }
  int Minimum() const { return LiteralTree() ? 3 : 2; }

  void Literal(uint8_t b) {
    w.Bits(1, 1);
    if (LiteralTree()) {
      w.ComplementedCode(b, 8);
    } else {
      w.Bits(b, 8);
    }
  }
  // A match of `length` bytes (Minimum() to Minimum() + 318) from `distance` back.
  void Match(int distance, int length) {
    int d = distance - 1;
    int l = length - Minimum();
    w.Bits(0, 1);
    w.Bits(d & ((1 << LowBits()) - 1), LowBits());
    w.ComplementedCode(d >> LowBits(), 6);
    if (l >= 63) {
      w.ComplementedCode(63, 6);
      w.Bits(l - 63, 8);
    } else {
      w.ComplementedCode(l, 6);
    }
  }

  StreamWriter w;

 private:
  // A stored tree giving every one of `symbols` symbols the same code length.
  void UniformTree(int symbols, int length) {
    w.Bits(symbols / 16 - 1, 8);
    for (int i = 0; i < symbols / 16; i++) w.Bits((length - 1) | (15 << 4), 8);
  }
  uint16_t flags_;
};

// Shrunk data: codes of the current width, and the control sequences.
class ShrinkWriter {
 public:
  void Code(int code) { w.Bits(code, width_); }
  void RaiseWidth() {
    Code(256);
    Code(1);
    width_++;
  }
  void PartialClear() {
    Code(256);
    Code(2);
  }
  StreamWriter w;

 private:
  int width_ = 9;
};

// Reduced data: the 256 follower sets (each empty unless given) and then bytes coded
// either raw or by index into the set of the byte before.
class ReduceWriter {
 public:
  explicit ReduceWriter(const std::vector<std::vector<uint8_t>>& sets = {}) {
    sets_ = sets;
    sets_.resize(256);
    for (int v = 255; v >= 0; v--) {
      w.Bits((uint32_t)sets_[v].size(), 6);
      for (uint8_t f : sets_[v]) w.Bits(f, 8);
    }
  }
  // One byte of the probabilistic stage, by index when the set of the last byte holds it.
  void Byte(uint8_t c) {
    const std::vector<uint8_t>& set = sets_[last_];
    last_ = c;
    if (set.empty()) {
      w.Bits(c, 8);
      return;
    }
    for (size_t i = 0; i < set.size(); i++) {
      if (set[i] == c) {
        w.Bits(0, 1);
        w.Bits((uint32_t)i, IndexBits(set.size()));
        return;
      }
    }
    w.Bits(1, 1);
    w.Bits(c, 8);
  }
  // An index into the set of the last byte regardless of its count (for damaged data).
  void RawIndex(uint32_t index) {
    w.Bits(0, 1);
    w.Bits(index, IndexBits(sets_[last_].size()));
  }
  static int IndexBits(size_t n) {
    int bits = 1;
    while ((1u << bits) < n) bits++;
    return bits;
  }
  StreamWriter w;

 private:
  std::vector<std::vector<uint8_t>> sets_;
  uint8_t last_ = 0;
};
