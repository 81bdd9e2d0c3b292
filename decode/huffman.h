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
constexpr int HuffArenaSlots = 4000;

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
