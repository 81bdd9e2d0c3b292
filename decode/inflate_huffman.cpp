// Inflate's Huffman blocks: the fixed code tables, and the dynamic header that describes a
// block's own codes.
#include "decode/bitinput.h"
#include "decode/inflate_blocks.h"
#include "decode/inflate_tables.h"
#include "decode/tables.h"
#include "decode/unwind.h"

constexpr int MaxLiteralCodes = 288;
constexpr int MaxDistanceCodes = 32;

static void BuildLiteralTable(const uint8_t* lengths, int count, int lookupBits,
                              const HuffEntry** table, int* bits) {
  *bits = lookupBits;
  BuildHuffTable(lengths, count, LengthSymbolsFirst, LengthBase, LengthExtra, LengthListLength,
                 table, bits, CompleteOnly, CodesAsSent);
}

static void BuildDistanceTable(const uint8_t* lengths, int count, int lookupBits,
                               const HuffEntry** table, int* bits) {
  *bits = lookupBits;
  // Accepted incomplete: a block with one distance code (or none) describes it with a set
  // that leaves codes unused, which deflate allows and encoders write; a stream that sends
  // an unused code is damaged and ends at that code.
  BuildHuffTable(lengths, count, 0, DistanceBase, DistanceExtra, DistanceListLength, table, bits,
                 IncompleteAllowed, CodesAsSent);
}

// The fixed codes are the same in every fixed block, so their tables are built once and
// kept while nothing else is built in the arena (see fixedTablesHeld). Built on an empty
// arena at the widths asked, which lie between the sets' shortest and longest codes, the
// literal/length table takes the first 392 slots and the distance table the next 32.
constexpr int FixedLiteralSlots = 392;

void InflateFixed() {
  const HuffEntry* slots = decoderTables.huff.slots;
  if (!fixedTablesHeld) {
    uint8_t lengths[MaxLiteralCodes];
    int s = 0;
    for (; s < 144; s++) lengths[s] = 8;
    for (; s < 256; s++) lengths[s] = 9;
    for (; s < 280; s++) lengths[s] = 7;
    for (; s < 288; s++) lengths[s] = 8;
    ResetHuffArena();
    const HuffEntry* table;
    int bits;
    BuildLiteralTable(lengths, MaxLiteralCodes, InflateFixedLiteralLookupBits, &table, &bits);
    for (s = 0; s < DistanceListLength; s++) lengths[s] = 5;
    BuildDistanceTable(lengths, DistanceListLength, InflateFixedDistanceLookupBits, &table, &bits);
    fixedTablesHeld = 1;
  }
  InflateCodes(slots, slots + FixedLiteralSlots, InflateFixedLiteralLookupBits, InflateFixedDistanceLookupBits);
}

void InflateDynamic() {
  int nl = (int)GetBits(5) + 257;
  int nd = (int)GetBits(5) + 1;
  int nc = (int)GetBits(4) + 4;
  uint8_t codeLengthLengths[19];
  for (int i = 0; i < 19; i++) codeLengthLengths[i] = 0;
  for (int i = 0; i < nc; i++) codeLengthLengths[CodeLengthOrder[i]] = (uint8_t)GetBits(3);

  ResetHuffArena();
  const HuffEntry* lengthTable;
  int lengthBits = InflateCodeLengthLookupBits;
  BuildHuffTable(codeLengthLengths, 19, 19, nullptr, nullptr, 0, &lengthTable, &lengthBits, CompleteOnly,
                 CodesAsSent);

  // Literal/length and distance lengths form one sequence; repeats may cross between them.
  uint8_t lengths[MaxLiteralCodes + MaxDistanceCodes];
  int total = nl + nd;
  // Accepted: a repeat code (16) before any length repeats a length of 0. RFC 1951 gives
  // such a repeat no meaning and zlib refuses it; zeros are what code 17 would say, and
  // nothing is read from outside the sequence.
  int last = 0;
  for (int i = 0; i < total;) {
    int sym = (int)HuffDecode(lengthTable, lengthBits).value;
    if (sym < 16) {
      lengths[i++] = (uint8_t)sym;
      last = sym;
      continue;
    }
    int n;
    if (sym == 16) {
      n = 3 + (int)GetBits(2);
    } else if (sym == 17) {
      n = 3 + (int)GetBits(3);
      last = 0;
    } else {
      n = 11 + (int)GetBits(7);
      last = 0;
    }
    if (i + n > total) Unwind(UnwindCorrupt);
    while (n-- > 0) lengths[i++] = (uint8_t)last;
  }

  ResetHuffArena();
  const HuffEntry* litTable;
  const HuffEntry* distTable;
  int litBits, distBits;
  BuildLiteralTable(lengths, nl, InflateLiteralLookupBits, &litTable, &litBits);
  // Without a single literal/length code there is no end-of-block code either: every pass
  // would decode a match of length 0 from no bits, and the block could never end.
  if (litBits == 0) Unwind(UnwindCorrupt);
  BuildDistanceTable(lengths + nl, nd, InflateDistanceLookupBits, &distTable, &distBits);
  InflateCodes(litTable, distTable, litBits, distBits);
}
