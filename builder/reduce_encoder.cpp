// Reduce (ZIP methods 2 to 5): two stages, as the reader undoes them in reverse.
//
// First a sliding-window parse turns the input into a byte stream in which 144 (DLE) escapes
// both a literal 144 (DLE 0) and a back reference (DLE V [length byte] D). The reader's window
// starts out as zeros, so the parse may reach back before the first byte into zeros.
// Then every byte of that stream is coded against the byte before it: for each previous
// value there is a set of up to 32 likely followers, chosen from the stream's own byte pair
// counts at whatever size costs the fewest bits, stored in front of the data.
#include <algorithm>
#include <array>
#include <cstddef>

#include "builder/encoder_bit_writer.h"
#include "builder/encoder_match_finder.h"
#include "builder/encoders.h"

namespace encoders {
namespace {

constexpr uint8_t kDle = 144;
constexpr int kMaxFollowers = 32;
constexpr int kMaxChain = 96;
// Shorter references cost more than the same bytes coded through their follower sets.
constexpr size_t kMinReferenceLength = 5;

int IndexBits(int followerCount) {
  int bits = 1;
  while ((1 << bits) < followerCount) ++bits;
  return bits;
}

// The escaped stream of references and literals that the reader's expander turns back into
// the input.
std::vector<uint8_t> ExpanderStream(const std::vector<uint8_t>& input, int factor) {
  const size_t window = size_t{256} << factor;
  const size_t lengthMask = 255u >> factor;
  const size_t maxLength = lengthMask + 255 + 3;
  std::vector<uint8_t> padded(window, 0);
  padded.insert(padded.end(), input.begin(), input.end());

  std::vector<uint8_t> stream;
  stream.reserve(input.size() + input.size() / 8);
  MatchFinder finder(padded.data(), padded.size(), window, 3, maxLength, kMaxChain);
  ParseLazily(
      finder, window, padded.size(), [](const Match& m) { return m.length >= kMinReferenceLength; },
      [&](size_t pos) {
        stream.push_back(padded[pos]);
        if (padded[pos] == kDle) stream.push_back(0);
      },
      [&](size_t, const Match& m) {
        // V holds the high distance bits above the length bits; a V of 0 would read as a
        // literal DLE, which the minimum length rules out (length code 0 means length 3).
        size_t distance = m.distance - 1;
        size_t lengthCode = m.length - 3;
        size_t high = (distance >> 8) << (8 - factor);
        stream.push_back(kDle);
        if (lengthCode < lengthMask) {
          stream.push_back(static_cast<uint8_t>(high | lengthCode));
        } else {
          stream.push_back(static_cast<uint8_t>(high | lengthMask));
          stream.push_back(static_cast<uint8_t>(lengthCode - lengthMask));
        }
        stream.push_back(static_cast<uint8_t>(distance & 0xFF));
      });
  return stream;
}

struct FollowerSets {
  std::array<std::vector<uint8_t>, 256> followers;
  std::array<std::array<int16_t, 256>, 256> index;  // -1: not in the set
};

// For each previous byte, the most frequent followers at the count that costs least.
FollowerSets ChooseFollowers(const std::vector<uint8_t>& stream) {
  std::vector<std::array<uint32_t, 256>> pairs(256);
  for (auto& row : pairs) row.fill(0);
  uint8_t last = 0;
  for (uint8_t b : stream) {
    ++pairs[last][b];
    last = b;
  }

  FollowerSets sets;
  for (int previous = 0; previous < 256; ++previous) {
    sets.index[previous].fill(-1);
    const auto& counts = pairs[previous];
    std::array<uint8_t, 256> order;
    for (int i = 0; i < 256; ++i) order[i] = static_cast<uint8_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;

    int bestCount = 0;
    uint64_t bestCost = total * 8;  // an empty set: every byte as 8 raw bits
    uint64_t covered = 0;
    for (int n = 1; n <= kMaxFollowers && counts[order[n - 1]] > 0; ++n) {
      covered += counts[order[n - 1]];
      uint64_t cost = 8u * n + covered * (1 + IndexBits(n)) + (total - covered) * 9;
      if (cost < bestCost) {
        bestCost = cost;
        bestCount = n;
      }
    }
    for (int i = 0; i < bestCount; ++i) {
      sets.followers[previous].push_back(order[i]);
      sets.index[previous][order[i]] = static_cast<int16_t>(i);
    }
  }
  return sets;
}

}  // namespace

std::vector<uint8_t> Reduce(const std::vector<uint8_t>& input, int factor) {
  std::vector<uint8_t> out;
  if (input.empty() || factor < 1 || factor > 4) return out;
  std::vector<uint8_t> stream = ExpanderStream(input, factor);
  FollowerSets sets = ChooseFollowers(stream);

  BitWriter bits(out);
  for (int previous = 255; previous >= 0; --previous) {
    bits.Put(static_cast<uint32_t>(sets.followers[previous].size()), 6);
    for (uint8_t f : sets.followers[previous]) bits.Put(f, 8);
  }
  uint8_t last = 0;
  for (uint8_t b : stream) {
    const auto& set = sets.followers[last];
    if (set.empty()) {
      bits.Put(b, 8);
    } else if (int index = sets.index[last][b]; index >= 0) {
      bits.Put(0, 1);
      bits.Put(static_cast<uint32_t>(index), IndexBits(static_cast<int>(set.size())));
    } else {
      bits.Put(1, 1);
      bits.Put(b, 8);
    }
    last = b;
  }
  bits.Flush();
  return out;
}

}  // namespace encoders
