// One static block serves the table storage of whichever decoder runs: the Huffman
// arena for Inflate and Explode, the dictionary for Unshrink, the follower sets for
// Unreduce. Only one entry is decoded at a time.
#pragma once
#include <stdint.h>
#include "decode/huffman.h"

struct ShrinkTables {
  uint16_t prefix[8193];  // 0xFFFF marks a free code; 8,192 is the permanent free marker
  uint8_t suffix[8192];
  uint8_t stack[8192];    // also the marks of a partial clear, which runs with the stack empty
};

struct ReduceTables {
  uint8_t followers[256][64];
  uint8_t counts[256];
};

union DecoderTables {
  HuffArena huff;
  ShrinkTables shrink;
  ReduceTables reduce;
};

extern DecoderTables decoderTables;
// Whether the arena holds Inflate's fixed-code tables, built by an earlier fixed block: they
// stay there, also from one entry to the next, until anything else is built in the block or
// another decoder takes it. Whoever writes the block clears this first.
extern int fixedTablesHeld;

static_assert(sizeof(ShrinkTables) >= 32770, "dictionary tables need 32,770 bytes");
static_assert(sizeof(ReduceTables) == 16640, "256 sets of 64 bytes and 256 counts");
static_assert(sizeof(DecoderTables) >= sizeof(HuffArena) && sizeof(DecoderTables) >= sizeof(ShrinkTables) &&
                  sizeof(DecoderTables) >= sizeof(ReduceTables),
              "the shared block holds its largest user");
