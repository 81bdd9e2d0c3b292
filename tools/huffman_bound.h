// How many arena slots BuildHuffTable can take, worked out from its sizing rule rather than
// measured. Used by tools/huffman_bound.cpp (prints the bound) and by the test that holds
// the rule against the real builder and the bound against the constants in decode/huffman.h.
//
// The rule, read off decode/huffman.cpp. The builder first clamps the asked lookup width to
// the shortest and the longest code: lb = min(max(asked, shortest), longest). An incomplete
// set it accepts is completed with fillers of the longest length, placed after every real
// code; from then on it walks a complete canonical code, where the codes of each length take
// the leftmost free nodes of the code tree. It takes one root table of 2^lb slots, and one
// sub-table for every node at a depth w = lb, 2 lb, 3 lb, ... that has longer codes below it
// (an inner node). Such a sub-table is indexed by the bits from w on and is as wide as the
// deepest code below that node needs, at most lb bits: 2^min(lb, deepest - w) slots.
// Nothing else takes slots; a set without codes takes one.
//
// The count. With i(d) the number of inner nodes at depth d (i(0) = 1; i(d) = 0 from the
// longest length D on), the codes of length d number n(d) = 2 i(d-1) - i(d). Inner nodes lie
// at the right edge of each depth, so the inner nodes at depth w whose deepest code lies at
// least t bits below them are the ancestors of the i(w+t-1) rightmost inner nodes at depth
// w+t-1: ceil(i(w+t-1) / 2^(t-1)) of them. Since 2^m = 1 + sum over t = 1..m of 2^(t-1),
// the sub-tables at depth w take
//     i(w) + sum over t = 1..lb of 2^(t-1) * ceil(i(w+t-1) / 2^(t-1))
// slots: a sum of terms that each depend on one i(d). So a dynamic program over the depths,
// with the inner nodes and the symbols used so far as its state, finds the largest count
// over every set of lengths the builder accepts, exactly (no sampling).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decode/huffman.h"  // the lookup widths the decoders ask for

namespace huffbound {

// One way our decoders call BuildHuffTable.
struct TableKind {
  const char* name;
  int symbols;            // the most lengths the decoder hands over
  int maxLength;          // the longest length its stream can give
  int askedBits;          // the lookup width it asks for
  bool incompleteAllowed; // IncompleteAllowed
  bool everySymbolCoded;  // every length is 1 or more (Explode); else 0 means unused
};

// Slots BuildHuffTable takes for `lengths`, or -1 when it refuses them as a set (a code over
// 16 bits, an over-subscribed set, an incomplete one it does not accept); the arena's own
// limit is left out. Computed on the code tree, independently of the builder's walk.
inline long long ModelSlots(const std::vector<int>& lengths, int askedBits, bool incompleteAllowed) {
  const int MaxLength = 16;
  long long n[MaxLength + 1] = {};
  for (int l : lengths) {
    if (l < 0 || l > MaxLength) return -1;
    n[l]++;
  }
  int shortest = 1, longest = MaxLength;
  while (shortest <= MaxLength && n[shortest] == 0) shortest++;
  if (shortest > MaxLength) return 1;  // no codes: one entry
  while (n[longest] == 0) longest--;
  const int D = longest;
  const int lb = std::min(std::max(askedBits, shortest), longest);
  long long left = 1LL << D;
  for (int d = 1; d <= D; d++) left -= n[d] << (D - d);
  if (left < 0) return -1;
  if (left > 0 && !incompleteAllowed && D != 1) return -1;
  n[D] += left;  // fillers
  // The code tree's leaves at depth D, left to right: the length of the code above each.
  std::vector<uint8_t> len((size_t)1 << D);
  size_t pos = 0;
  for (int d = 1; d <= D; d++) {
    for (long long c = 0; c < n[d]; c++) {
      for (size_t k = 0; k < ((size_t)1 << (D - d)); k++) len[pos++] = (uint8_t)d;
    }
  }
  long long slots = 1LL << lb;
  for (int w = lb; w < D; w += lb) {
    const size_t span = (size_t)1 << (D - w);
    for (size_t q = 0; q < ((size_t)1 << w); q++) {
      int deepest = len[(q + 1) * span - 1];  // lengths grow left to right
      if (deepest > w) slots += 1LL << std::min(lb, deepest - w);
    }
  }
  return slots;
}

struct Worst {
  long long slots = -1;     // -1: the kind accepts no set at all
  std::vector<int> lengths; // a set that takes them (one length per symbol)
};

// The largest ModelSlots over every set of lengths the kind can hand to the builder that the
// builder accepts.
inline Worst FindWorst(const TableKind& kind) {
  const int N = kind.symbols, L = kind.maxLength, r = kind.askedBits;
  Worst best;
  if (!kind.everySymbolCoded) {
    best.slots = 1;
    best.lengths.assign((size_t)N, 0);
  }
  // Each root width lb, with what it says about the shortest length s and the longest D.
  for (int lb = 1; lb <= L; lb++) {
    int sExact = 0, sAtMost = L, dMin = 1, dMax = L;
    if (lb == r) {
      sAtMost = r;
      dMin = r;
    } else if (lb > r) {
      sExact = lb;
      dMin = lb;
    } else {
      dMin = dMax = lb;
    }
    // State after depth d: (inner nodes, symbols used) -> best sum of the sub-table terms
    // of depths 1..d, and the inner nodes of depth d-1 it came from.
    const long long None = -1;
    std::vector<std::vector<long long>> value(L + 1);
    std::vector<std::vector<int>> from(L + 1);
    std::vector<int> cap(L + 1);
    auto at = [&](int i, int used) { return (size_t)i * (size_t)(N + 1) + (size_t)used; };
    cap[0] = 1;
    value[0].assign(at(2, 0), None);
    value[0][at(1, 0)] = 0;
    long long bestHere = -1;
    int bestD = 0, bestI = 0, bestUsed = 0, bestLast = 0;
    for (int d = 1; d <= L; d++) {
      // Ending here: the last codes (and fillers) have length d.
      if (d >= dMin && d <= dMax) {
        for (int i = 1; i <= cap[d - 1]; i++) {
          for (int used = 0; used <= N; used++) {
            long long v = value[d - 1][at(i, used)];
            if (v == None) continue;
            // Real codes of length d: all 2i of them, or from 1 on if fillers may follow.
            int lo = kind.incompleteAllowed || d == 1 ? 1 : 2 * i, hi = 2 * i;
            if (kind.everySymbolCoded) {
              int need = N - used;
              if (need < lo || need > hi) continue;
              lo = need;
            } else if (used + lo > N) {
              continue;
            }
            // Without codes before, these are the shortest. (An exact shortest length
            // was forced on the way here, and dMin keeps d from coming before it.)
            if (used == 0 && d > sAtMost) continue;
            long long total = v + (1LL << lb);
            if (total > bestHere) {
              bestHere = total;
              bestD = d;
              bestI = i;
              bestUsed = used;
              bestLast = lo;
            }
          }
        }
      }
      if (d == L) break;
      // Going on: inner nodes remain at depth d.
      cap[d] = (int)std::min<long long>(1LL << d, kind.incompleteAllowed ? (1LL << d) : N / 2);
      value[d].assign(at(cap[d] + 1, 0), None);
      from[d].assign(value[d].size(), 0);
      const int t = lb > 0 ? d % lb + 1 : 1;
      for (int ip = 1; ip <= cap[d - 1]; ip++) {
        for (int used = 0; used <= N; used++) {
          long long v = value[d - 1][at(ip, used)];
          if (v == None) continue;
          for (int nd = 0; nd <= N - used && nd < 2 * ip; nd++) {
            int i = 2 * ip - nd;
            if (i > cap[d]) continue;
            // What the shortest length allows at this depth.
            if (sExact && d < sExact && nd > 0) continue;
            if (sExact && d == sExact && nd == 0) continue;
            if (!sExact && d == sAtMost && used + nd == 0) continue;
            long long term = 0;
            if (d >= lb) {
              long long unit = 1LL << (t - 1);
              term = unit * ((i + unit - 1) / unit) + (t == 1 ? i : 0);
            }
            size_t k = at(i, used + nd);
            if (v + term > value[d][k]) {
              value[d][k] = v + term;
              from[d][k] = ip;
            }
          }
        }
      }
    }
    if (bestHere <= best.slots) continue;
    // Walk back to the counts of each length, then one length per symbol.
    std::vector<int> counts((size_t)L + 1, 0);
    counts[(size_t)bestD] = bestLast;
    int i = bestI, used = bestUsed;
    for (int d = bestD - 1; d >= 1; d--) {
      int ip = from[d][at(i, used)];
      int nd = 2 * ip - i;
      counts[(size_t)d] = nd;
      used -= nd;
      i = ip;
    }
    best.slots = bestHere;
    best.lengths.clear();
    for (int d = 1; d <= L; d++) best.lengths.insert(best.lengths.end(), (size_t)counts[(size_t)d], d);
    best.lengths.resize((size_t)N, 0);
  }
  return best;
}

// The tables as our decoders ask for them (decode/inflate.cpp, decode/explode.cpp),
// at the widths decode/huffman.h names for both.
// Inflate's lengths come from its code-length code (0 to 15) or three bits (0 to 7), with
// up to 288 literal/length and 32 distance lengths; Explode's are 1 to 16 for every symbol.
constexpr TableKind CodeLengthKind = {"inflate code lengths", 19, 7, InflateCodeLengthLookupBits, false, false};
constexpr TableKind LiteralLengthKind = {"inflate literal/length", 288, 15, InflateLiteralLookupBits, false, false};
constexpr TableKind DistanceKind = {"inflate distance", 32, 15, InflateDistanceLookupBits, true, false};
constexpr TableKind CompleteDistanceKind = {"inflate distance, complete", 32, 15, InflateDistanceLookupBits, false, false};
constexpr TableKind ExplodeLiteralKind = {"explode literal", 256, 16, ExplodeLiteralLookupBits, false, true};
constexpr TableKind ExplodeLengthKind = {"explode length", 64, 16, ExplodeLengthLookupBits, false, true};
constexpr TableKind ExplodeDistanceKind = {"explode distance", 64, 16, ExplodeDistanceLookupBits, false, true};

// The longest code length up to which every incomplete distance set takes at most `room`
// slots; 0 when not even one-bit sets fit.
inline int IncompleteDistanceBitsThatFit(long long room) {
  int bits = 0;
  for (int length = 1; length <= DistanceKind.maxLength; length++) {
    TableKind kind = DistanceKind;
    kind.maxLength = length;
    if (FindWorst(kind).slots > room) break;
    bits = length;
  }
  return bits;
}

// Inflate's fixed codes: 288 literal/length lengths (8, 9, 7, 8) and 30 distance lengths of 5.
inline std::vector<int> FixedLiteralLengths() {
  std::vector<int> l(288, 8);
  for (int s = 144; s < 256; s++) l[(size_t)s] = 9;
  for (int s = 256; s < 280; s++) l[(size_t)s] = 7;
  return l;
}
inline long long FixedCodesSlots() {
  return ModelSlots(FixedLiteralLengths(), InflateFixedLiteralLookupBits, false) +
         ModelSlots(std::vector<int>(30, 5), InflateFixedDistanceLookupBits, true);
}

}  // namespace huffbound
