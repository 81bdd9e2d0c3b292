// Canonical prefix codes as linked lookup tables in one static arena.
#pragma once
#include <stdint.h>

struct HuffEntry {
  uint16_t op;
  uint16_t bits;
  uint32_t value;
};
static_assert(sizeof(HuffEntry) == 8, "op, bits, value: 16 + 16 + 32 bits");

constexpr uint16_t OpEndOfBlock = 15;
constexpr uint16_t OpLiteral = 16;
constexpr uint16_t OpInvalid = 99;

// The most slots one table can take, over every set of lengths the builder accepts from the
// decoder that asks for it (asked lookup width, symbols, longest length, completeness as
// the decoders call it). Derived by tools/huffman_bound.h, over all such sets, from the
// builder's sizing rule; its test holds these numbers against that count and the rule
// against BuildHuffTable.
constexpr int HuffSlotsCodeLengths = 128;         // 7 bits asked, 19 symbols, lengths to 7
constexpr int HuffSlotsLiteralLengths = 854;      // 9 bits asked, 288 symbols, lengths to 15
constexpr int HuffSlotsDistances = 49150;         // 6 bits asked, 32 symbols, lengths to 15, incomplete
constexpr int HuffSlotsFixedCodes = 392 + 32;     // Inflate's fixed literal/length and distance codes
constexpr int HuffSlotsExplodeLiterals = 884;     // 9 bits asked, 256 symbols, lengths 1 to 16
constexpr int HuffSlotsExplodeLengths = 314;      // 7 bits asked, 64 symbols, lengths 1 to 16
constexpr int HuffSlotsExplodeDistances = 314;    // the same
constexpr int HuffSlotsMax(int a, int b) { return a > b ? a : b; }

// What lives in the arena at once: ResetHuffArena runs before each of Inflate's code-length
// code, before each block's literal/length and distance codes (dynamic or fixed), and once
// per Explode entry before its two or three trees.
//   Inflate: max(128, 854 + 49150, 424) = 50004
//   Explode: 884 + 314 + 314 = 1512
// Inflate's distance codes decide it: an incomplete set is accepted, and the builder
// completes it with fillers of the longest length, each part of the tables like a real
// code. Two codes of 14 and 15 bits widen the root to 14 bits (the shortest code), and every
// 14-bit prefix but the first leads to 15-bit codes, nearly all of them fillers: a root of
// 16,384 slots and 16,383 sub-tables of 2. Were only complete distance sets accepted (at
// most 156 slots), Inflate would need 1,010 and Explode's 1,512 would decide. The arena
// holds the worst case: 400,032 bytes of zero-initialised static data, which take no room
// in the stub's file. So the arena check in BuildHuffTable never refuses a set a decoder
// accepts; it stays as a guard for callers that ask for more.
constexpr int HuffSlotsInflate =
    HuffSlotsMax(HuffSlotsMax(HuffSlotsCodeLengths, HuffSlotsLiteralLengths + HuffSlotsDistances), HuffSlotsFixedCodes);
constexpr int HuffSlotsExplode = HuffSlotsExplodeLiterals + HuffSlotsExplodeLengths + HuffSlotsExplodeDistances;
constexpr int HuffArenaSlots = 50004;
static_assert(HuffArenaSlots >= HuffSlotsMax(HuffSlotsInflate, HuffSlotsExplode),
              "the arena holds the tables of every set the decoders accept");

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
// `table` and the width actually used through `lookupBits`. Unwinds on a bad set: a code
// longer than 16 bits, more codes than the lengths allow, an incomplete set that is not
// accepted, or tables that would not fit the arena.
void BuildHuffTable(const uint8_t* lengths, int count, int simpleCount, const uint32_t* baseList,
                    const uint32_t* extraList, int listLength, const HuffEntry** table,
                    int* lookupBits, HuffCompleteness completeness, HuffCodeBits codeBits);
HuffEntry HuffDecode(const HuffEntry* table, int lookupBits);
