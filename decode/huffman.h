// Canonical prefix codes as linked lookup tables in one static arena.
#pragma once
#include <stdint.h>

#include "decode/window.h"

struct HuffEntry {
  uint16_t op;
  uint16_t bits;
  uint32_t value;
};
static_assert(sizeof(HuffEntry) == 8, "op, bits, value: 16 + 16 + 32 bits");

constexpr uint16_t OpEndOfBlock = 15;
constexpr uint16_t OpLiteral = 16;
constexpr uint16_t OpInvalid = 99;

// The lookup widths the decoders ask for: codes up to this long take one lookup. The
// builder may narrow a width to the longest code or widen it to the shortest.
constexpr int InflateCodeLengthLookupBits = 7;
constexpr int InflateLiteralLookupBits = 9;
constexpr int InflateDistanceLookupBits = 6;
constexpr int InflateFixedLiteralLookupBits = 7;
constexpr int InflateFixedDistanceLookupBits = 5;
constexpr int ExplodeLiteralLookupBits = 9;
constexpr int ExplodeLengthLookupBits = 7;
constexpr int ExplodeDistanceLookupBits = 7;

// The most slots one table can take, over every set of lengths the builder accepts from the
// decoder that asks for it (asked lookup width, symbols, longest length, completeness as
// the decoders call it). Derived by tools/huffman_bound.h, over all such sets, from the
// builder's sizing rule; its test holds these numbers against that count and the rule
// against BuildHuffTable.
constexpr int HuffSlotsCodeLengths = 128;         // 7 bits asked, 19 symbols, lengths to 7
constexpr int HuffSlotsLiteralLengths = 854;      // 9 bits asked, 288 symbols, lengths to 15
constexpr int HuffSlotsDistances = 156;           // 6 bits asked, 32 symbols, lengths to 15, complete
constexpr int HuffSlotsIncompleteDistances = 49150;  // the same with incomplete sets
constexpr int HuffSlotsFixedCodes = 392 + 32;     // Inflate's fixed literal/length and distance codes
constexpr int HuffSlotsExplodeLiterals = 884;     // 9 bits asked, 256 symbols, lengths 1 to 16
constexpr int HuffSlotsExplodeLengths = 314;      // 7 bits asked, 64 symbols, lengths 1 to 16
constexpr int HuffSlotsExplodeDistances = 314;    // the same
// Incomplete distance sets whose codes are at most this long always fit beside the largest
// literal/length table.
constexpr int HuffIncompleteDistanceBitsThatFit = 11;  // at most 3,070 slots
constexpr int HuffSlotsMax(int a, int b) { return a > b ? a : b; }

// What lives in the arena at once: ResetHuffArena runs before each of Inflate's code-length
// code, before each block's literal/length and distance codes (dynamic, or fixed when the
// arena does not hold the fixed ones yet: they are kept only while nothing else is built),
// and once per Explode entry before its two or three trees.
//   Inflate: max(128, 854 + 156, 424) = 1010
//   Explode: 884 + 314 + 314 = 1512
// So every complete set of every decoder fits, with room to spare. Incomplete distance sets
// are the exception: the format describes them for a block with one distance code, and we
// accept any, which the builder completes with fillers of the longest length that take
// slots like real codes.
// Two codes of 14 and 15 bits widen the root to 14 bits (the shortest code), and every 14-bit
// prefix but the first leads to 15-bit codes, nearly all fillers: 16,384 + 16,383 x 2 =
// 49,150 slots. Such a set, asking for more than the literal/length table left of the
// arena, is refused by the arena check as damaged data; those with codes up to
// HuffIncompleteDistanceBitsThatFit bits always fit.
constexpr int HuffSlotsInflate =
    HuffSlotsMax(HuffSlotsMax(HuffSlotsCodeLengths, HuffSlotsLiteralLengths + HuffSlotsDistances), HuffSlotsFixedCodes);
constexpr int HuffSlotsExplode = HuffSlotsExplodeLiterals + HuffSlotsExplodeLengths + HuffSlotsExplodeDistances;
// The size the design fixes, above the 1,512 that complete sets need: the rest is room for
// incomplete distance sets, of which those with codes up to 11 bits (3,070 slots at most)
// fit beside the largest literal/length table, 854 + 3,070 = 3,924. tools/huffman_bound
// prints these counts, and its test holds them against the constants here.
constexpr int HuffArenaSlots = 4000;
static_assert(HuffArenaSlots >= HuffSlotsMax(HuffSlotsInflate, HuffSlotsExplode),
              "the arena holds the tables of every complete set the decoders accept");

struct HuffArena {
  HuffEntry slots[HuffArenaSlots];
  int used;
};

// Whether a set of lengths that leaves part of the code space unused is accepted: its
// unused codes then decode as invalid. Only Inflate's distance codes may (see there).
enum HuffCompleteness { CompleteOnly = 0, IncompleteAllowed = 1 };
// Whether the stream sends each code with its bits complemented, as Explode's trees do.
enum HuffCodeBits { CodesAsSent = 0, CodesInverted = 1 };

void ResetHuffArena();
// Builds the tables for `count` code lengths; returns the first-level table through
// `table` and the width actually used through `lookupBits`, which comes in as the width
// asked. Symbols below `simpleCount` decode as themselves (a literal below 256, the end of
// a block from there); the `listLength` after them take their base value and extra-bit
// count from the two lists; any further symbol is invalid. Unwinds on a bad set: a code
// longer than 16 bits, more codes than the lengths allow, an incomplete set that is not
// accepted, or tables that would not fit the arena. The decoders call it through the
// wrappers for their kind of table: BuildPlainTable here, Inflate's literal/length and
// distance builders beside the lists they use.
void BuildHuffTable(const uint8_t* lengths, int count, int simpleCount, const uint32_t* baseList,
                    const uint32_t* extraList, int listLength, const HuffEntry** table,
                    int* lookupBits, HuffCompleteness completeness, HuffCodeBits codeBits);

// A complete code whose every symbol stands for itself: Inflate's code-length code and
// Explode's trees.
inline void BuildPlainTable(const uint8_t* lengths, int count, const HuffEntry** table, int* lookupBits,
                            HuffCodeBits codeBits) {
  BuildHuffTable(lengths, count, count, nullptr, nullptr, 0, table, lookupBits, CompleteOnly, codeBits);
}
HuffEntry HuffDecode(const HuffEntry* table, int lookupBits);

// HuffDecode for the fast loops of Inflate and Explode, on their bit window.
// Follows links and drops the bits of each level, as HuffDecode does; `mask` holds the
// table's lookup width in ones, `slots` the arena's. An invalid code comes back as it is, with the bits of its
// own level not dropped, for the caller to end the entry as HuffDecode would.
inline HuffEntry TakeHuffCode(BitWindow& b, const HuffEntry* table, BitWord mask, const HuffEntry* slots) {
  HuffEntry e = table[b.word & mask];
  while (e.op > OpLiteral) {
    if (e.op == OpInvalid) return e;
    DropBits(b, e.bits);
    e = slots[e.value + (b.word & (((BitWord)1 << (e.op - 16)) - 1))];
  }
  DropBits(b, e.bits);
  return e;
}
