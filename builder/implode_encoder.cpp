// Implode (ZIP method 6): a sliding-window parse whose literals (optionally), match lengths and
// high distance bits are coded with prefix codes stored at the start of the data.
//
// The parse is made once and kept, so the codes can be fitted to its actual symbol counts
// before anything is written. Every symbol of a tree needs a code, including unused ones, and
// the lengths must fill the code space exactly; a length-limited optimal code over all symbols
// (package-merge, zero counts included) gives exactly that.
#include <algorithm>
#include <cstddef>

#include "builder/encoder_bit_writer.h"
#include "builder/encoder_match_finder.h"
#include "builder/encoders.h"
#include "builder/implode_trees.h"

namespace encoders {
namespace {

constexpr int kMaxChain = 128;
constexpr size_t kLengthEscape = 63;  // length symbol followed by 8 raw bits

struct Item {
  uint32_t length;  // 0: literal
  uint32_t value;   // the literal byte, or the distance
};

struct Variant {
  bool largeWindow, literalTree;
  int lowDistanceBits() const { return largeWindow ? 7 : 6; }
  size_t window() const { return largeWindow ? 8192 : 4096; }
  size_t minLength() const { return literalTree ? 3 : 2; }
  size_t maxLength() const { return kLengthEscape + 255 + minLength(); }
};

std::vector<Item> Parse(const std::vector<uint8_t>& input, const Variant& variant) {
  std::vector<Item> items;
  items.reserve(input.size() / 2);
  MatchFinder finder(input.data(), input.size(), variant.window(), variant.minLength(),
                     variant.maxLength(), kMaxChain);
  ParseLazily(
      finder, 0, input.size(), [](const Match&) { return true; },
      [&](size_t pos) {
        items.push_back({0, input[pos]});
      },
      [&](size_t, const Match& m) {
        items.push_back({static_cast<uint32_t>(m.length), static_cast<uint32_t>(m.distance)});
      });
  return items;
}

}  // namespace

std::vector<uint8_t> Implode(const std::vector<uint8_t>& input, uint16_t flags) {
  std::vector<uint8_t> out;
  if (input.empty()) return out;
  const Variant variant{(flags & kImplodeLargeWindow) != 0, (flags & kImplodeLiteralTree) != 0};
  const std::vector<Item> items = Parse(input, variant);
  const int lowBits = variant.lowDistanceBits();
  const size_t minLength = variant.minLength();

  std::vector<uint64_t> literalCounts(256, 0), lengthCounts(64, 0), distanceCounts(64, 0);
  for (const Item& item : items) {
    if (item.length == 0) {
      ++literalCounts[item.value];
    } else {
      ++lengthCounts[std::min<size_t>(item.length - minLength, kLengthEscape)];
      ++distanceCounts[(item.value - 1) >> lowBits];
    }
  }
  PrefixCode literalCode, lengthCode, distanceCode;
  if (variant.literalTree) literalCode = FitPrefixCode(literalCounts);
  lengthCode = FitPrefixCode(lengthCounts);
  distanceCode = FitPrefixCode(distanceCounts);

  if (variant.literalTree) AppendCodeLengths(literalCode, out);
  AppendCodeLengths(lengthCode, out);
  AppendCodeLengths(distanceCode, out);

  BitWriter bits(out);
  for (const Item& item : items) {
    if (item.length == 0) {
      bits.Put(1, 1);
      if (variant.literalTree)
        PutSymbol(literalCode, item.value, bits);
      else
        bits.Put(item.value, 8);
      continue;
    }
    uint32_t distance = item.value - 1;
    bits.Put(0, 1);
    bits.Put(distance, lowBits);
    PutSymbol(distanceCode, distance >> lowBits, bits);
    size_t extra = item.length - minLength;
    if (extra < kLengthEscape) {
      PutSymbol(lengthCode, static_cast<uint32_t>(extra), bits);
    } else {
      PutSymbol(lengthCode, kLengthEscape, bits);
      bits.Put(static_cast<uint32_t>(extra - kLengthEscape), 8);
    }
  }
  bits.Flush();
  return out;
}

Imploded ImplodeSmallest(const std::vector<uint8_t>& input) {
  Imploded best{kImplodeLargeWindow | kImplodeLiteralTree,
                Implode(input, kImplodeLargeWindow | kImplodeLiteralTree)};
  std::vector<uint8_t> rawLiterals = Implode(input, kImplodeLargeWindow);
  if (rawLiterals.size() < best.data.size()) {
    best.flags = kImplodeLargeWindow;
    best.data = std::move(rawLiterals);
  }
  return best;
}

}  // namespace encoders
