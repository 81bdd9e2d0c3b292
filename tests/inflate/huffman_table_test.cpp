// The table builder and the decoder of prefix codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "decode/decoders.h"
#include "decode/huffman.h"
#include "decode/inflate.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"
#include "tests/inflate/deflate_bits.h"
#include "tests/support/decode_harness.h"

namespace {

struct Built {
  int code = 0;  // unwind code of the build, 0 when it returned
  const HuffEntry* table = nullptr;
  int lookupBits = 0;
  int slots = 0;
};

enum Lists { NoLists, LengthLists, DistanceLists };

Built Build(const std::vector<int>& lengths, int simpleCount, Lists lists, int lookupBits,
            int incompleteAllowed, int invertedCodes) {
  std::vector<uint8_t> l(lengths.begin(), lengths.end());
  Built b;
  b.lookupBits = lookupBits;
  ResetHuffArena();
  b.code = memdecode::CatchUnwind([&] {
    const uint32_t* base = lists == LengthLists ? LengthBase : lists == DistanceLists ? DistanceBase : nullptr;
    const uint32_t* extra = lists == LengthLists ? LengthExtra : lists == DistanceLists ? DistanceExtra : nullptr;
    int listLength = lists == LengthLists ? LengthListLength : lists == DistanceLists ? DistanceListLength : 0;
    BuildHuffTable(l.data(), (int)l.size(), simpleCount, base, extra, listLength, &b.table, &b.lookupBits,
                   (HuffCompleteness)incompleteAllowed, (HuffCodeBits)invertedCodes);
  });
  b.slots = decoderTables.huff.used;
  return b;
}

// Follows a code (first bit first, as a stream delivers it) through the tables, the way
// HuffDecode does but without the bit input; `consumed` tells how many bits it took.
HuffEntry Walk(const HuffEntry* table, int lookupBits, uint32_t code, int length, int* consumed) {
  uint32_t stream = 0;  // first code bit in bit 0
  for (int i = 0; i < length; i++) stream |= ((code >> (length - 1 - i)) & 1) << i;
  HuffEntry e = table[stream & ((1u << lookupBits) - 1)];
  int used = 0;
  while (e.op > OpLiteral && e.op != OpInvalid) {
    used += e.bits;
    e = decoderTables.huff.slots[e.value + ((stream >> used) & ((1u << (e.op - 16)) - 1))];
  }
  *consumed = used + e.bits;
  return e;
}

// Bits consumed since the entry's first, whatever refills moved in the buffer.
int StreamPosition(const DecodeJob* entry) {
  return ((int)entry->compressedSize - bitInput.compressedLeft) * 8 - bitInput.validBits + bitInput.bitPos;
}

std::vector<int> Repeat(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (auto [count, length] : runs) out.insert(out.end(), (size_t)count, length);
  return out;
}

std::vector<int> FixedLiteralLengths() { return Repeat({{144, 8}, {112, 9}, {24, 7}, {8, 8}}); }

struct Slot {
  int index, op, bits, value;
};

struct TableCase {
  const char* name;
  std::vector<int> lengths;
  int simpleCount;
  Lists lists;
  int lookupAsked;
  int incompleteAllowed;
  int invertedCodes;
  int expectCode;  // 0 built, else the unwind code
  int expectLookup;
  int expectSlots;
  std::vector<Slot> slots;  // value -1: not checked (fillers)
};

TEST(HuffTable, Cases) {
  const int C = UnwindCorrupt;
  std::vector<TableCase> cases = {
      {"all zero", {0, 0, 0}, 3, NoLists, 7, 0, 0, 0, 0, 1, {{0, 0, 0, 0}}},
      {"no symbols", {}, 0, NoLists, 9, 0, 0, 0, 0, 1, {{0, 0, 0, 0}}},
      {"one 1-bit code", {0, 1, 0}, 3, NoLists, 7, 0, 0, 0, 1, 2, {{0, 16, 1, 1}, {1, 99, 1, -1}}},
      {"three 1-bit codes", {1, 1, 1}, 3, NoLists, 7, 0, 0, C, 0, 0, {}},
      {"over-subscribed deeper", {1, 2, 2, 3}, 4, NoLists, 7, 1, 0, C, 0, 0, {}},
      {"two 2-bit codes", {2, 2}, 2, NoLists, 7, 0, 0, C, 0, 0, {}},
      {"two 2-bit codes, incomplete allowed", {2, 2}, 2, NoLists, 7, 1, 0, 0, 2, 4,
       {{0, 16, 2, 0}, {2, 16, 2, 1}, {1, 99, 2, -1}, {3, 99, 2, -1}}},
      {"fixed literal/length set", FixedLiteralLengths(), 257, LengthLists, 7, 0, 0, 0, 7, 392,
       {{0, 15, 7, 256}}},
      {"fixed distance set", Repeat({{30, 5}}), 0, DistanceLists, 5, 1, 0, 0, 5, 32,
       {{0, 0, 5, 1}, {15, 99, 5, -1}, {31, 99, 5, -1}}},
      {"asked wider than the longest code", Repeat({{128, 7}}), 128, NoLists, 9, 0, 0, 0, 7, 128, {}},
      {"asked narrower than the shortest code", Repeat({{256, 8}}), 256, NoLists, 6, 0, 0, 0, 8, 256, {}},
      {"1,2,2", {1, 2, 2}, 3, NoLists, 2, 0, 0, 0, 2, 4,
       {{0, 16, 1, 0}, {1, 16, 2, 1}, {2, 16, 1, 0}, {3, 16, 2, 2}}},
      {"1,2,2 inverted", {1, 2, 2}, 3, NoLists, 2, 0, 1, 0, 2, 4,
       {{0, 16, 2, 2}, {1, 16, 1, 0}, {2, 16, 2, 1}, {3, 16, 1, 0}}},
      // Codes 0, 10, 110, 1110, 11110, 111110, 111111; lookup 3: the prefix 111 (index 7)
      // links to a sub-table of 3 bits (1110 -> 0, 11110 -> 01, 111110 -> 011, 111111 -> 111).
      {"sub-table", {1, 2, 3, 4, 5, 6, 6}, 7, NoLists, 3, 0, 0, 0, 3, 16, {{7, 19, 3, 8}}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = Build(c.lengths, c.simpleCount, c.lists, c.lookupAsked, c.incompleteAllowed, c.invertedCodes);
    ASSERT_EQ(b.code, c.expectCode);
    if (c.expectCode) continue;
    EXPECT_EQ(b.table, decoderTables.huff.slots);
    EXPECT_EQ(b.lookupBits, c.expectLookup);
    EXPECT_EQ(b.slots, c.expectSlots);
    for (const Slot& s : c.slots) {
      SCOPED_TRACE(s.index);
      EXPECT_EQ(b.table[s.index].op, s.op);
      EXPECT_EQ(b.table[s.index].bits, s.bits);
      if (s.value >= 0) {
        EXPECT_EQ((int)b.table[s.index].value, s.value);
      }
    }
  }
}

// The fixed literal/length set: every symbol's code leads to the entry the lists promise,
// in exactly its own length; 286 and 287 are invalid.
TEST(HuffTable, FixedLiteralSetBySymbol) {
  std::vector<int> lengths = FixedLiteralLengths();
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  Built b = Build(lengths, 257, LengthLists, 7, 0, 0);
  ASSERT_EQ(b.code, 0);
  for (int s = 0; s < 288; s++) {
    SCOPED_TRACE(s);
    int consumed;
    HuffEntry e = Walk(b.table, b.lookupBits, codes[s], lengths[s], &consumed);
    if (s < 256) {
      EXPECT_EQ(e.op, OpLiteral);
      EXPECT_EQ((int)e.value, s);
    } else if (s == 256) {
      EXPECT_EQ(e.op, OpEndOfBlock);
    } else if (s < 286) {
      EXPECT_EQ(e.op, LengthExtra[s - 257]);
      EXPECT_EQ(e.value, LengthBase[s - 257]);
    } else {
      EXPECT_EQ(e.op, OpInvalid);
      continue;
    }
    EXPECT_EQ(consumed, lengths[s]);
  }
}

// Random complete sets, long codes included: each symbol's code, sent through the bit
// input, decodes to that symbol and takes exactly its length. Inverted sets get the
// complemented bits. Then the same for incomplete sets.
std::vector<int> RandomLengths(std::mt19937& rng, int count, int maxLength, bool complete) {
  // Split the code space at random: start from one code of length 0, then split leaves.
  std::vector<int> leaves = {0};
  int target = 2 + (int)(rng() % (unsigned)(count - 1));
  if (maxLength < 9) target = std::min(target, 1 << maxLength);
  while ((int)leaves.size() < target) {
    size_t i = rng() % leaves.size();
    if (leaves[i] >= maxLength) continue;
    int l = ++leaves[i];
    leaves.push_back(l);
  }
  if (!complete) leaves.erase(leaves.begin() + (long)(rng() % leaves.size()));
  std::vector<int> lengths((size_t)count, 0);
  std::vector<int> slots((size_t)count);
  for (int s = 0; s < count; s++) slots[(size_t)s] = s;
  std::shuffle(slots.begin(), slots.end(), rng);
  for (size_t i = 0; i < leaves.size(); i++) lengths[(size_t)slots[i]] = leaves[i];
  return lengths;
}

void CheckDecodes(const std::vector<int>& lengths, int lookupAsked, int incomplete, int inverted) {
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  DeflateBits bits;
  std::vector<int> sent;
  for (size_t s = 0; s < lengths.size(); s++) {
    if (!lengths[s]) continue;
    uint32_t code = inverted ? ~codes[s] & ((1u << lengths[s]) - 1) : codes[s];
    bits.Code(code, lengths[s]);
    sent.push_back((int)s);
  }
  std::vector<uint8_t> stream = bits.Bytes();
  std::vector<int> got, consumed;
  int count = (int)lengths.size();
  auto run = decodetest::RunDecoder(stream, {MethodImploded, 0, (uint32_t)stream.size(), 0}, [&](const DecodeJob* entry) {
    std::vector<uint8_t> l(lengths.begin(), lengths.end());
    const HuffEntry* table;
    int lookupBits = lookupAsked;
    ResetHuffArena();
    BuildHuffTable(l.data(), count, count, nullptr, nullptr, 0, &table, &lookupBits, (HuffCompleteness)incomplete,
                   (HuffCodeBits)inverted);
    for (size_t i = 0; i < sent.size(); i++) {
      int before = StreamPosition(entry);
      HuffEntry e = HuffDecode(table, lookupBits);
      got.push_back((int)e.value);
      consumed.push_back(StreamPosition(entry) - before);
    }
  });
  ASSERT_EQ(run.code, 0);
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); i++) {
    EXPECT_EQ(got[i], sent[i]);
    EXPECT_EQ(consumed[i], lengths[(size_t)sent[i]]);
  }
}

TEST(HuffTable, RandomSetsDecodeEverySymbol) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 300; trial++) {
    int count = 2 + (int)(rng() % 287);
    int maxLength = 1 + (int)(rng() % 16);
    int lookup = 1 + (int)(rng() % 10);
    int inverted = trial % 2;
    std::vector<int> lengths = RandomLengths(rng, count, maxLength, true);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " count " << count << " lookup " << lookup);
    CheckDecodes(lengths, lookup, 0, inverted);
  }
}

TEST(HuffTable, RandomIncompleteSetsDecode) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 200; trial++) {
    int count = 2 + (int)(rng() % 30);
    std::vector<int> lengths = RandomLengths(rng, count, 1 + (int)(rng() % 9), false);
    int longest = 0;
    for (int l : lengths) longest = std::max(longest, l);
    SCOPED_TRACE(trial);
    // Refused without permission, unless the longest code is a single bit.
    Built refused = Build(lengths, count, NoLists, 6, 0, 0);
    EXPECT_EQ(refused.code, longest == 1 ? 0 : UnwindCorrupt);
    CheckDecodes(lengths, 6, 1, 0);
  }
}

// A filler code met while decoding unwinds before any of its bits is taken, at any level.
TEST(HuffTable, FillerCodeUnwinds) {
  // Codes: symbol 0 = 0, symbol 1 = 10, fillers 110 and 111 (incomplete, lookup 2).
  DeflateBits bits;
  bits.Code(0b0, 1).Code(0b10, 2).Code(0b111, 3);
  std::vector<uint8_t> stream = bits.Bytes();
  int decoded = 0, posAtFiller = -1;
  auto run = decodetest::RunDecoder(stream, {MethodDeflated, 0, (uint32_t)stream.size(), 0}, [&](const DecodeJob* entry) {
    uint8_t l[2] = {1, 2};
    uint32_t base[2] = {0, 0}, extra[2] = {0, 0};
    const HuffEntry* table;
    int lookupBits = 2;
    ResetHuffArena();
    BuildHuffTable(l, 2, 0, base, extra, 2, &table, &lookupBits, IncompleteAllowed, CodesAsSent);
    HuffDecode(table, lookupBits);
    HuffDecode(table, lookupBits);
    decoded = 2;
    posAtFiller = StreamPosition(entry);
    HuffDecode(table, lookupBits);
    decoded = 3;
  });
  EXPECT_EQ(run.code, UnwindCorrupt);
  EXPECT_EQ(decoded, 2);
  EXPECT_EQ(posAtFiller, 3);
  EXPECT_EQ(bitInput.bitPos, posAtFiller);  // the filler's bits were not taken
}

// The empty table consumes nothing, also with no input at all.
TEST(HuffTable, EmptyTableConsumesNothing) {
  HuffEntry e{};
  int pos = -1;
  auto run = decodetest::RunDecoder({}, {MethodDeflated, 0, 0, 0}, [&](const DecodeJob* entry) {
    uint8_t l[3] = {0, 0, 0};
    const HuffEntry* table;
    int lookupBits = 7;
    ResetHuffArena();
    BuildPlainTable(l, 3, &table, &lookupBits, CodesAsSent);
    e = HuffDecode(table, lookupBits);
    e = HuffDecode(table, lookupBits);
    pos = StreamPosition(entry);
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(e.op, 0);
  EXPECT_EQ(e.bits, 0);
  EXPECT_EQ(e.value, 0u);
  EXPECT_EQ(pos, 0);
}

// Tables that do not fit in the slots left end the entry; nothing lands past the last slot.
TEST(HuffTable, ArenaNeverOverflows) {
  struct ArenaCase {
    const char* name;
    std::vector<int> lengths;
    int lookupAsked;
    int usedBefore;
  };
  std::vector<int> oneLong(32, 0);
  oneLong[5] = 15;  // a single distance code of 15 bits asks for 32,768 slots
  std::vector<int> deep(32, 0);
  deep[0] = 1;  // 0 and 1000...0: many sub-tables of fillers below the prefix 1
  deep[1] = 15;
  std::vector<ArenaCase> cases = {
      {"single 15-bit code", oneLong, 6, 0},
      {"deep incomplete set", deep, 6, 0},
      {"fixed distance set with 10 slots left", Repeat({{30, 5}}), 5, HuffArenaSlots - 10},
  };
  for (const ArenaCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&decoderTables, 0xA5, sizeof decoderTables);
    fixedTablesHeld = 0;  // the arena no longer holds them
    decoderTables.huff.used = c.usedBefore;
    std::vector<uint8_t> l(c.lengths.begin(), c.lengths.end());
    int lookupBits = c.lookupAsked;
    const HuffEntry* table;
    int code = memdecode::CatchUnwind([&] {
      BuildHuffTable(l.data(), (int)l.size(), 0, DistanceBase, DistanceExtra, DistanceListLength, &table,
                     &lookupBits, IncompleteAllowed, CodesAsSent);
    });
    EXPECT_EQ(code, UnwindCorrupt);
    EXPECT_LE(decoderTables.huff.used, HuffArenaSlots);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&decoderTables);
    for (size_t i = sizeof(HuffArena); i < sizeof decoderTables; i++) ASSERT_EQ(raw[i], 0xA5) << i;
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(decoderTables.huff.slots + c.usedBefore);
    if (c.usedBefore > 0) {
      for (size_t i = 0; i < sizeof(HuffEntry) * (size_t)(HuffArenaSlots - c.usedBefore); i++) {
        ASSERT_EQ(tail[i], 0xA5) << i;
      }
    }
  }
}

}  // namespace
