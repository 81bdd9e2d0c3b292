// Finds earlier occurrences of the bytes ahead for the sliding-window encoders (reduce,
// implode): hash chains over three-byte prefixes, plus the last place of every byte pair for
// two-byte matches. Positions are looked up, then inserted, in ascending order. Header only:
// both encoders inline it into their parsing loops.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace encoders {

struct Match {
  size_t length = 0;    // 0: nothing found
  size_t distance = 0;  // 1 = the byte just before
};

class MatchFinder {
 public:
  // `data` must outlive the finder. `window` (a power of two) bounds the distance,
  // `maxLength` the length; `minLength` is 2 or 3; `maxChain` bounds the candidates looked at.
  MatchFinder(const uint8_t* data, size_t size, size_t window, size_t minLength, size_t maxLength,
              int maxChain)
      : data_(data),
        size_(size),
        window_(window),
        minLength_(minLength),
        maxLength_(maxLength),
        maxChain_(maxChain),
        head_(kHashSize, -1),
        previous_(window, -1),
        lastPair_(minLength == 2 ? 65536 : 0, -1) {}

  // Longest match at `pos` (ties: the nearest), or length 0 when none reaches minLength.
  Match Find(size_t pos) const {
    Match best;
    size_t limit = size_ - pos < maxLength_ ? size_ - pos : maxLength_;
    if (limit < minLength_) return best;
    const uint8_t* here = data_ + pos;
    int64_t lowest = static_cast<int64_t>(pos) - static_cast<int64_t>(window_);
    if (limit >= 3) {
      int64_t candidate = head_[Hash(here)];
      for (int chain = maxChain_; candidate >= 0 && candidate >= lowest && chain > 0; --chain) {
        const uint8_t* there = data_ + candidate;
        // Only a candidate that beats the best so far needs the full comparison.
        if (there[best.length] == here[best.length] && there[0] == here[0]) {
          size_t length = 0;
          while (length < limit && there[length] == here[length]) ++length;
          if (length > best.length) {
            best.length = length;
            best.distance = pos - static_cast<size_t>(candidate);
            if (length == limit) break;
          }
        }
        candidate = previous_[static_cast<size_t>(candidate) & (window_ - 1)];
      }
    }
    if (best.length < 2 && minLength_ == 2) {
      int64_t candidate = lastPair_[Pair(here)];
      if (candidate >= 0 && candidate >= lowest) {
        best.length = 2;
        best.distance = pos - static_cast<size_t>(candidate);
      }
    }
    if (best.length < minLength_) best = Match{};
    return best;
  }

  // Makes `pos` available to later lookups.
  void Insert(size_t pos) {
    if (pos + 3 <= size_) {
      size_t hash = Hash(data_ + pos);
      previous_[pos & (window_ - 1)] = head_[hash];
      head_[hash] = static_cast<int64_t>(pos);
    }
    if (minLength_ == 2 && pos + 2 <= size_)
      lastPair_[Pair(data_ + pos)] = static_cast<int64_t>(pos);
  }

 private:
  static constexpr size_t kHashBits = 16;
  static constexpr size_t kHashSize = size_t{1} << kHashBits;

  static size_t Hash(const uint8_t* p) {
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  static size_t Pair(const uint8_t* p) { return p[0] | (p[1] << 8); }

  const uint8_t* data_;
  size_t size_, window_, minLength_, maxLength_;
  int maxChain_;
  std::vector<int64_t> head_;      // last position per hash, -1: none
  std::vector<int64_t> previous_;  // ring of window entries: earlier position with the same hash
  std::vector<int64_t> lastPair_;  // last position per two-byte value, -1: none
};

// Lazy parse of data[begin, end): at each position the longest match is taken unless the next
// position offers a longer one, in which case the byte goes out as a literal. `accept(match)`
// may veto matches that would cost more than their literals. Calls `literal(pos)` and
// `match(pos, match)` in stream order. Positions below `begin` serve only as history.
template <typename Accept, typename Literal, typename Emit>
void ParseLazily(MatchFinder& finder, size_t begin, size_t end, Accept accept, Literal literal,
                 Emit match) {
  // Matches at least this long are taken without looking one byte further.
  constexpr size_t kTakeAtOnce = 64;
  size_t inserted = 0;
  auto lookup = [&](size_t pos) {
    while (inserted < pos) finder.Insert(inserted++);
    Match found = pos < end ? finder.Find(pos) : Match{};
    return found.length != 0 && accept(found) ? found : Match{};
  };
  size_t pos = begin;
  Match current = lookup(pos);
  while (pos < end) {
    if (current.length == 0) {
      literal(pos);
      current = lookup(++pos);
      continue;
    }
    if (current.length < kTakeAtOnce) {
      Match next = lookup(pos + 1);
      if (next.length > current.length) {
        literal(pos);
        ++pos;
        current = next;
        continue;
      }
    }
    match(pos, current);
    pos += current.length;
    current = lookup(pos);
  }
}

}  // namespace encoders
