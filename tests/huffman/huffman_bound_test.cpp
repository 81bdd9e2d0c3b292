// The count behind HuffArenaSlots: its sizing rule against the real BuildHuffTable, its
// dynamic program against plain enumeration, and its results against decode/huffman.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decode/huffman.h"
#include "decode/memory/memory_stream.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "tools/huffman_bound.h"

namespace {

using huffbound::TableKind;

const TableKind Kinds[] = {huffbound::CodeLengthKind,       huffbound::LiteralLengthKind,
                           huffbound::DistanceKind,         huffbound::CompleteDistanceKind,
                           huffbound::ExplodeLiteralKind,   huffbound::ExplodeLengthKind,
                           huffbound::ExplodeDistanceKind};

// Incomplete distance sets with codes up to the length that always fits: their worst set
// can be built, unlike the worst of all incomplete ones.
TableKind FittingIncompleteDistanceKind() {
  TableKind kind = huffbound::DistanceKind;
  kind.name = "inflate distance, incomplete, fitting";
  kind.maxLength = HuffIncompleteDistanceBitsThatFit;
  return kind;
}

// Builds the table for `lengths` as the kind's decoder asks for it, behind what the arena
// holds already; the unwind code, 0 when it was built.
int Build(const std::vector<int>& lengths, const TableKind& kind) {
  std::vector<uint8_t> l(lengths.begin(), lengths.end());
  return memdecode::CatchUnwind([&] {
    const HuffEntry* table;
    int lookupBits = kind.askedBits;
    BuildHuffTable(l.data(), (int)l.size(), (int)l.size(), nullptr, nullptr, 0, &table, &lookupBits,
                   kind.incompleteAllowed ? IncompleteAllowed : CompleteOnly,
                   kind.everySymbolCoded ? CodesInverted : CodesAsSent);
  });
}

// Slots the real builder took, on top of `usedBefore`, or -1 when it unwound.
long long RealSlots(const std::vector<int>& lengths, const TableKind& kind, int usedBefore = 0) {
  ResetHuffArena();
  decoderTables.huff.used = usedBefore;
  if (Build(lengths, kind)) return -1;
  return decoderTables.huff.used - usedBefore;
}

// The model's slots and the builder's agree exactly, and so do their refusals; a set too
// big for what is left of the arena is refused by the builder alone.
void ExpectSameSlots(const std::vector<int>& lengths, const TableKind& kind, int usedBefore = 0) {
  long long model = huffbound::ModelSlots(lengths, kind.askedBits, kind.incompleteAllowed);
  long long real = RealSlots(lengths, kind, usedBefore);
  if (model > HuffArenaSlots - usedBefore) {
    EXPECT_EQ(real, -1) << "model " << model;
  } else {
    EXPECT_EQ(real, model);
  }
}

// A random set for the kind: a code tree grown by splitting leaves (at random, or the
// deepest one, which grows the long thin branches that make sub-tables), with leaves
// dropped for an incomplete set and zeros for unused symbols.
std::vector<int> RandomSet(std::mt19937& rng, const TableKind& kind, bool incomplete) {
  int leaves = kind.everySymbolCoded ? kind.symbols : 2 + (int)(rng() % (unsigned)(kind.symbols - 1));
  leaves = (int)std::min<long long>(leaves, 1LL << kind.maxLength);
  std::vector<int> tree = {0};
  int deepBias = (int)(rng() % 4);
  while ((int)tree.size() < leaves) {
    size_t i;
    if ((int)(rng() % 4) < deepBias) {
      i = (size_t)(std::max_element(tree.begin(), tree.end()) - tree.begin());
      if (tree[i] >= kind.maxLength) i = rng() % tree.size();
    } else {
      i = rng() % tree.size();
    }
    if (tree[i] >= kind.maxLength) continue;
    tree.push_back(++tree[i]);
  }
  if (incomplete) {
    int drop = 1 + (int)(rng() % tree.size());
    drop = std::min(drop, (int)tree.size() - 1);
    std::shuffle(tree.begin(), tree.end(), rng);
    tree.resize(tree.size() - (size_t)drop);
  }
  std::vector<int> lengths = tree;
  lengths.resize((size_t)kind.symbols, 0);
  std::shuffle(lengths.begin(), lengths.end(), rng);
  return lengths;
}

// The sets the count finds take exactly that many slots in the real builder; the worst
// incomplete distance set, far larger than the arena, is refused.
TEST(HuffBound, WorstSetsTakeTheirCountInTheBuilder) {
  std::vector<TableKind> kinds(std::begin(Kinds), std::end(Kinds));
  kinds.push_back(FittingIncompleteDistanceKind());
  for (const TableKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    huffbound::Worst w = huffbound::FindWorst(kind);
    ASSERT_GT(w.slots, 0);
    ASSERT_EQ((int)w.lengths.size(), kind.symbols);
    EXPECT_EQ(huffbound::ModelSlots(w.lengths, kind.askedBits, kind.incompleteAllowed), w.slots);
    if (w.slots > HuffArenaSlots) {
      EXPECT_EQ(RealSlots(w.lengths, kind), -1);
      EXPECT_LE(decoderTables.huff.used, HuffArenaSlots);
      continue;
    }
    EXPECT_EQ(RealSlots(w.lengths, kind), w.slots);
    // One slot short, the builder refuses it and writes nothing past the arena.
    EXPECT_EQ(RealSlots(w.lengths, kind, HuffArenaSlots - (int)w.slots + 1), -1);
    EXPECT_LE(decoderTables.huff.used, HuffArenaSlots);
  }
}

// Random sets of every kind, accepted or refused, complete and incomplete, with and without
// sub-tables: the model predicts the builder's slots exactly.
TEST(HuffBound, ModelMatchesBuilderOnRandomSets) {
  std::mt19937 rng(1951);
  for (const TableKind& kind : Kinds) {
    SCOPED_TRACE(kind.name);
    for (int trial = 0; trial < 400; trial++) {
      SCOPED_TRACE(trial);
      ExpectSameSlots(RandomSet(rng, kind, trial % 3 == 2), kind);
    }
    // Lengths drawn without a tree: mostly over-subscribed or incomplete.
    for (int trial = 0; trial < 200; trial++) {
      std::vector<int> lengths((size_t)kind.symbols);
      int zeros = kind.everySymbolCoded ? 0 : 1 + (int)(rng() % 8);
      for (int& l : lengths) l = (int)(rng() % (unsigned)(kind.maxLength + zeros)) - zeros + 1;
      for (int& l : lengths) l = std::max(l, 0);
      ExpectSameSlots(lengths, kind);
    }
  }
  // Every asked width over small alphabets, so that sub-tables come at many depths and
  // in up to eight levels, with fillers in them.
  for (int asked = 1; asked <= 9; asked++) {
    for (int incomplete = 0; incomplete < 2; incomplete++) {
      TableKind kind = {"small", 12, 16, asked, incomplete == 1, false};
      SCOPED_TRACE(asked);
      for (int trial = 0; trial < 150; trial++) ExpectSameSlots(RandomSet(rng, kind, incomplete && trial % 2), kind);
    }
  }
}

// The dynamic program finds the same largest count as trying every set of lengths, over
// alphabets small enough to try them all.
long long LargestByEnumeration(const TableKind& kind) {
  long long best = -1;
  std::vector<int> lengths;
  auto walk = [&](auto&& self, int length, int left) -> void {
    if (length > kind.maxLength) {
      if (kind.everySymbolCoded && left) return;
      best = std::max(best, huffbound::ModelSlots(lengths, kind.askedBits, kind.incompleteAllowed));
      return;
    }
    for (int c = 0; c <= left; c++) {
      lengths.insert(lengths.end(), (size_t)c, length);
      self(self, length + 1, left - c);
      lengths.resize(lengths.size() - (size_t)c);
    }
  };
  walk(walk, 1, kind.symbols);
  return best;
}

TEST(HuffBound, CountMatchesEnumeration) {
  int tried = 0;
  for (int symbols = 1; symbols <= 10; symbols++) {
    for (int maxLength = 1; maxLength <= 8; maxLength++) {
      for (int asked = 1; asked <= maxLength + 1; asked++) {
        for (int flags = 0; flags < 4; flags++) {
          TableKind kind = {"small", symbols, maxLength, asked, (flags & 1) != 0, (flags & 2) != 0};
          long long enumerated = LargestByEnumeration(kind);
          huffbound::Worst w = huffbound::FindWorst(kind);
          ASSERT_EQ(w.slots, enumerated) << symbols << " symbols, lengths to " << maxLength << ", asked "
                                         << asked << ", flags " << flags;
          if (w.slots > 0) {
            ASSERT_EQ(huffbound::ModelSlots(w.lengths, asked, kind.incompleteAllowed), w.slots);
          }
          tried++;
        }
      }
    }
  }
  EXPECT_GT(tried, 1000);
}

// The constants in decode/huffman.h are what the count finds, and the arena holds what
// each decoder keeps at once: built in sequence, as the decoders build them, the worst
// complete sets (and the worst incomplete distance sets that always fit) fill the arena to
// exactly the derived sum.
TEST(HuffBound, ConstantsAreTheCount) {
  EXPECT_EQ(huffbound::FindWorst(huffbound::CodeLengthKind).slots, HuffSlotsCodeLengths);
  EXPECT_EQ(huffbound::FindWorst(huffbound::LiteralLengthKind).slots, HuffSlotsLiteralLengths);
  EXPECT_EQ(huffbound::FindWorst(huffbound::DistanceKind).slots, HuffSlotsIncompleteDistances);
  EXPECT_EQ(huffbound::FindWorst(huffbound::CompleteDistanceKind).slots, HuffSlotsDistances);
  EXPECT_EQ(huffbound::FindWorst(huffbound::ExplodeLiteralKind).slots, HuffSlotsExplodeLiterals);
  EXPECT_EQ(huffbound::FindWorst(huffbound::ExplodeLengthKind).slots, HuffSlotsExplodeLengths);
  EXPECT_EQ(huffbound::FindWorst(huffbound::ExplodeDistanceKind).slots, HuffSlotsExplodeDistances);
  EXPECT_EQ(huffbound::FixedCodesSlots(), HuffSlotsFixedCodes);
  EXPECT_EQ(huffbound::IncompleteDistanceBitsThatFit(HuffArenaSlots - HuffSlotsLiteralLengths),
            HuffIncompleteDistanceBitsThatFit);
}

TEST(HuffBound, DecodersWorstCasesFitTogether) {
  struct Sequence {
    const char* name;
    std::vector<TableKind> tables;
    int expected;
  };
  std::vector<Sequence> sequences = {
      {"inflate, dynamic block", {huffbound::LiteralLengthKind, huffbound::CompleteDistanceKind},
       HuffSlotsLiteralLengths + HuffSlotsDistances},
      {"inflate, dynamic block, incomplete distances that fit",
       {huffbound::LiteralLengthKind, FittingIncompleteDistanceKind()},
       (int)(HuffSlotsLiteralLengths + huffbound::FindWorst(FittingIncompleteDistanceKind()).slots)},
      {"explode, coded literals",
       {huffbound::ExplodeLiteralKind, huffbound::ExplodeLengthKind, huffbound::ExplodeDistanceKind},
       HuffSlotsExplode},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    ResetHuffArena();
    for (const TableKind& kind : s.tables) ASSERT_EQ(Build(huffbound::FindWorst(kind).lengths, kind), 0) << kind.name;
    EXPECT_EQ(decoderTables.huff.used, s.expected);
    EXPECT_LE(decoderTables.huff.used, HuffArenaSlots);
  }
  EXPECT_EQ(HuffSlotsInflate, HuffSlotsLiteralLengths + HuffSlotsDistances);
}

}  // namespace
