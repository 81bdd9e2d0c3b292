// Hand-built deflate streams: a bit writer in stream order and canonical codes from code
// lengths, so a test can spell out every bit of a block.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DeflateBits {
 public:
  // The low `count` bits of `value`, lowest first: header fields and extra bits.
  DeflateBits& Bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) Bit((value >> i) & 1);
    return *this;
  }
  // A prefix code of `length` bits, its first (most significant) bit first.
  DeflateBits& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) Bit((code >> i) & 1);
    return *this;
  }
  // Zero bits up to the next byte border.
  DeflateBits& Align() {
    while (used_ % 8) Bit(0);
    return *this;
  }
  DeflateBits& Byte(uint8_t b) { return Bits(b, 8); }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  void Bit(uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= (uint8_t)(1u << (used_ % 8));
    used_++;
  }
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Canonical codes for a list of code lengths (0: no code), shorter codes first and equal
// lengths in symbol order.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int counts[17] = {};
  for (int l : lengths) counts[l]++;
  counts[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 16; l++) {
    code = (code + counts[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++) {
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// One prefix code: the code lengths and the canonical codes that follow from them.
struct PrefixCode {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;
  explicit PrefixCode(std::vector<int> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
  void Put(DeflateBits& out, int symbol) const { out.Code(codes[symbol], lengths[symbol]); }
};

// The fixed literal/length code of deflate and its 5-bit distance codes.
inline const PrefixCode& FixedLiteralCode() {
  static const PrefixCode code([] {
    std::vector<int> l(288);
    for (int s = 0; s < 288; s++) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
  }());
  return code;
}
inline void FixedDistance(DeflateBits& out, int symbol) { out.Code((uint32_t)symbol, 5); }

// Order in which a dynamic header lists the code-length code lengths.
inline constexpr int HeaderOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One symbol of the code-length alphabet with its extra bits (16: 2, 17: 3, 18: 7).
struct LengthSymbol {
  int symbol;
  int extra = 0;
};

// A complete code-length code that covers all 19 symbols: 0 to 12 in 4 bits, 13 to 18 in 5.
inline std::vector<int> AllCodeLengthLengths() {
  std::vector<int> l(19, 4);
  for (int s = 13; s < 19; s++) l[s] = 5;
  return l;
}

// Every length sent as itself, no repeats.
inline std::vector<LengthSymbol> Plain(const std::vector<int>& lengths) {
  std::vector<LengthSymbol> out;
  for (int l : lengths) out.push_back({l});
  return out;
}

// The dynamic header after the 3 block header bits: HLIT, HDIST, HCLEN, the code-length
// code lengths in header order (trailing zeros dropped, at least 4), then `sequence`.
inline void DynamicHeader(DeflateBits& out, int nl, int nd, const std::vector<int>& codeLengthLengths,
                          const std::vector<LengthSymbol>& sequence) {
  int nc = 19;
  while (nc > 4 && codeLengthLengths[HeaderOrder[nc - 1]] == 0) nc--;
  out.Bits((uint32_t)(nl - 257), 5).Bits((uint32_t)(nd - 1), 5).Bits((uint32_t)(nc - 4), 4);
  for (int i = 0; i < nc; i++) out.Bits((uint32_t)codeLengthLengths[HeaderOrder[i]], 3);
  PrefixCode code(codeLengthLengths);
  for (const LengthSymbol& s : sequence) {
    code.Put(out, s.symbol);
    if (s.symbol == 16) out.Bits((uint32_t)s.extra, 2);
    if (s.symbol == 17) out.Bits((uint32_t)s.extra, 3);
    if (s.symbol == 18) out.Bits((uint32_t)s.extra, 7);
  }
}

// Block pieces: a fixed block's header, its symbols and literal text; a stored block with
// its LEN and NLEN (NLEN the complement unless given).
inline void FixedHeader(DeflateBits& out, int final) { out.Bits((uint32_t)final, 1).Bits(1, 2); }
inline void FixedSymbol(DeflateBits& out, int symbol) { FixedLiteralCode().Put(out, symbol); }
inline void FixedText(DeflateBits& out, const std::string& text) {
  for (unsigned char c : text) FixedSymbol(out, c);
}
// A match of `length` (3 to 258) at `distance` (1 to 32,768) in a fixed block, its symbols
// and extra bits worked out as RFC 1951 lists them: 4 length and 2 distance symbols per
// extra bit.
inline void FixedMatch(DeflateBits& out, int length, int distance) {
  int l = length - 3;
  if (length == 258) {
    FixedSymbol(out, 285);
  } else if (l < 8) {
    FixedSymbol(out, 257 + l);
  } else {
    int extra = 31 - __builtin_clz((unsigned)l) - 2;
    FixedSymbol(out, 257 + 4 * (extra + 1) + ((l >> extra) & 3));
    out.Bits((uint32_t)(l & ((1 << extra) - 1)), extra);
  }
  int d = distance - 1;
  if (d < 4) {
    FixedDistance(out, d);
  } else {
    int extra = 31 - __builtin_clz((unsigned)d) - 1;
    FixedDistance(out, 2 * (extra + 1) + ((d >> extra) & 1));
    out.Bits((uint32_t)(d & ((1 << extra) - 1)), extra);
  }
}
inline void StoredBlock(DeflateBits& out, int final, const std::vector<uint8_t>& data, uint32_t nlen) {
  out.Bits((uint32_t)final, 1).Bits(0, 2).Align();
  out.Bits((uint32_t)data.size(), 16).Bits(nlen, 16);
  for (uint8_t b : data) out.Byte(b);
}
inline void StoredBlock(DeflateBits& out, int final, const std::vector<uint8_t>& data) {
  StoredBlock(out, final, data, (uint32_t)data.size() ^ 0xFFFF);
}
