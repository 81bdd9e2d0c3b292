// Implode (ZIP method 6): a sliding-window parse whose literals (optionally), match lengths and
// high distance bits are coded with prefix codes ("Shannon-Fano trees") stored at the start of
// the data. Here are the codes (fitted, stored, written), the parse and the writer.
//
// The parse is made once and kept, so the codes can be fitted to its actual symbol counts
// before anything is written. Every symbol of a tree needs a code, including unused ones, and
// the lengths must fill the code space exactly, as the reader demands; a length-limited
// optimal code over all symbols (package-merge limited to 16 bits, zero counts included) gives
// exactly that. Codes are assigned canonically, shorter codes first and equal lengths by
// symbol; the stream carries every code bit complemented, first code bit first.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "builder/encoder_bit_writer.h"
#include "builder/encoder_match_finder.h"
#include "builder/encoders.h"

namespace encoders {
namespace {

constexpr int kMaxCodeLength = 16;

struct PrefixCode {
  std::vector<uint8_t> lengths;   // per symbol, 1 to 16
  std::vector<uint32_t> written;  // per symbol: the code as Put takes it (complemented, reversed)
};

struct Node {
  uint64_t weight;
  int32_t left, right;  // packages: the two items merged
  int32_t symbol;       // leaves: the symbol, packages: -1
};

// Code lengths of at most 16 bits for every symbol (256 or 64 of them), unused ones included,
// filling the code space exactly and costing the fewest bits for `counts`.
PrefixCode FitPrefixCode(const std::vector<uint64_t>& counts) {
  const size_t n = counts.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return counts[a] < counts[b]; });

  std::vector<Node> pool;
  pool.reserve(n * kMaxCodeLength);
  for (int32_t symbol : order) pool.push_back({counts[symbol], -1, -1, symbol});
  std::vector<int32_t> list(n);
  std::iota(list.begin(), list.end(), 0);
  for (int level = 1; level < kMaxCodeLength; ++level) {
    std::vector<int32_t> packages;
    for (size_t j = 0; j + 1 < list.size(); j += 2) {
      packages.push_back(static_cast<int32_t>(pool.size()));
      pool.push_back({pool[list[j]].weight + pool[list[j + 1]].weight, list[j], list[j + 1], -1});
    }
    std::vector<int32_t> merged;
    merged.reserve(n + packages.size());
    size_t leaf = 0, package = 0;
    while (leaf < n || package < packages.size()) {
      bool takeLeaf = package == packages.size() ||
                      (leaf < n && pool[leaf].weight <= pool[packages[package]].weight);
      merged.push_back(takeLeaf ? static_cast<int32_t>(leaf++) : packages[package++]);
    }
    list = std::move(merged);
  }

  PrefixCode code;
  code.lengths.assign(n, 0);
  std::vector<int32_t> stack(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(2 * n - 2));
  while (!stack.empty()) {
    const Node& node = pool[stack.back()];
    stack.pop_back();
    if (node.symbol >= 0) {
      ++code.lengths[node.symbol];
    } else {
      stack.push_back(node.left);
      stack.push_back(node.right);
    }
  }

  uint32_t perLength[kMaxCodeLength + 1] = {};
  for (uint8_t length : code.lengths) ++perLength[length];
  uint32_t next[kMaxCodeLength + 1] = {};
  uint32_t value = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    value = (value + perLength[length - 1]) << 1;
    next[length] = value;
  }
  code.written.assign(n, 0);
  for (size_t symbol = 0; symbol < n; ++symbol) {
    int length = code.lengths[symbol];
    uint32_t canonical = next[length]++;
    uint32_t complemented = ~canonical & ((1u << length) - 1);
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit)
      reversed |= ((complemented >> (length - 1 - bit)) & 1) << bit;
    code.written[symbol] = reversed;
  }
  return code;
}

// Appends the stored form: one byte (number of runs - 1), then per run of equal lengths one
// byte, low nibble length - 1, high nibble run length - 1.
void AppendCodeLengths(const PrefixCode& code, std::vector<uint8_t>& out) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < code.lengths.size();) {
    size_t run = 1;
    while (run < 16 && i + run < code.lengths.size() && code.lengths[i + run] == code.lengths[i])
      ++run;
    runs.push_back(static_cast<uint8_t>(((run - 1) << 4) | (code.lengths[i] - 1)));
    i += run;
  }
  out.push_back(static_cast<uint8_t>(runs.size() - 1));
  out.insert(out.end(), runs.begin(), runs.end());
}

void PutSymbol(const PrefixCode& code, uint32_t symbol, BitWriter& bits) {
  bits.Put(code.written[symbol], code.lengths[symbol]);
}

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
