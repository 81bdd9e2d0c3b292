// Inflate: method 8, a deflate stream.
//
// The stream is read least significant bit first. It is a series of blocks, each opening
// with one bit that marks the final block and two that give its kind: 0 stored, 1 fixed
// codes, 2 dynamic codes, 3 invalid.
//   Stored: the bits up to the next byte boundary are skipped; then LEN and NLEN, 16 bits
//   each, NLEN the complement of LEN; then LEN bytes as they are.
//   Coded (fixed or dynamic): symbols of a literal/length code, each a canonical prefix code
//   of at most 15 bits sent first bit first. 0 to 255 are literals, 256 ends the block, 257
//   to 285 are lengths 3 to 258 with 0 to 5 extra bits, and each length is followed by a
//   distance symbol of the distance code, 0 to 29 for distances 1 to 32,768 with 0 to 13
//   extra bits. Extra bits follow their code as a number, low bit first. Symbols 286, 287,
//   30 and 31 have codes in the fixed set but never appear in valid data.
//   Fixed codes: literal/length codes of 8 bits for 0 to 143, 9 for 144 to 255, 7 for 256 to
//   279 and 8 for 280 to 287; all distance codes 5 bits.
//   Dynamic codes: 5 bits for the literal/length code lengths sent (257 to 286), 5 for the
//   distance code lengths (1 to 32), 4 for the lengths of the code-length code (4 to 19, 3
//   bits each, in CodeLengthOrder). That code then sends the first two lists as one
//   sequence: 0 to 15 is a length, 16 repeats the previous length 3 to 6 times (2 extra
//   bits), 17 gives 3 to 10 zeros (3 bits), 18 gives 11 to 138 zeros (7 bits); a repeat may
//   run on from the literal/length lengths into the distance lengths.
// A match copies from up to 32 KB back in the stream's own output, across blocks, and may
// overlap the bytes it produces. The stream ends with its final block; the bits that fill
// up its last byte carry nothing.
#include "decode/inflate.h"

#include "decode/decoders.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

// Stored blocks: whole bytes copied in runs straight out of the input buffer.
static void InflateStored() {
  GetBits((8 - (bitInput.bitPos & 7)) & 7);
  uint32_t len = GetBits(16);
  uint32_t nlen = GetBits(16);
  if (nlen != (len ^ 0xFFFFu)) Unwind(UnwindCorrupt);
  int left = (int)len;
  while (left > 0) {
    int avail = (bitInput.validBits - bitInput.bitPos) >> 3;
    if (avail > left) avail = left;
    if (avail >= 2) {
      const uint8_t* run = bitInput.inputBuffer + (bitInput.bitPos >> 3);
      bitInput.bitPos += 8 * avail;
      PutBytes(run, avail);
      left -= avail;
    } else {
      // A lone byte at the buffer's end, or none: GetBits reads the next block.
      PutByte((uint8_t)GetBits(8));
      left--;
    }
  }
}

// Huffman blocks: the fixed code tables, and the dynamic header that describes a block's own
// codes.
constexpr int MaxLiteralCodes = 288;
constexpr int MaxDistanceCodes = 32;

// The two tables of a coded block, over the general builder with deflate's lists.
static void BuildLiteralLengthTable(const uint8_t* lengths, int count, int lookupBits,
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

static void InflateFixed() {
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
    BuildLiteralLengthTable(lengths, MaxLiteralCodes, InflateFixedLiteralLookupBits, &table, &bits);
    for (s = 0; s < DistanceListLength; s++) lengths[s] = 5;
    BuildDistanceTable(lengths, DistanceListLength, InflateFixedDistanceLookupBits, &table, &bits);
    fixedTablesHeld = 1;
  }
  InflateCodes(slots, slots + FixedLiteralSlots, InflateFixedLiteralLookupBits, InflateFixedDistanceLookupBits);
}

static void InflateDynamic() {
  int nl = (int)GetBits(5) + 257;
  int nd = (int)GetBits(5) + 1;
  int nc = (int)GetBits(4) + 4;
  uint8_t codeLengthLengths[19];
  for (int i = 0; i < 19; i++) codeLengthLengths[i] = 0;
  for (int i = 0; i < nc; i++) codeLengthLengths[CodeLengthOrder[i]] = (uint8_t)GetBits(3);

  ResetHuffArena();
  const HuffEntry* lengthTable;
  int lengthBits = InflateCodeLengthLookupBits;
  BuildPlainTable(codeLengthLengths, 19, &lengthTable, &lengthBits, CodesAsSent);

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
  BuildLiteralLengthTable(lengths, nl, InflateLiteralLookupBits, &litTable, &litBits);
  // Without a single literal/length code there is no end-of-block code either: every pass
  // would decode a match of length 0 from no bits, and the block could never end.
  if (litBits == 0) Unwind(UnwindCorrupt);
  BuildDistanceTable(lengths + nl, nd, InflateDistanceLookupBits, &distTable, &distBits);
  InflateCodes(litTable, distTable, litBits, distBits);
}

void Inflate(const DecodeJob* job) {
  // Reaching the declared size does not end the entry: the stream says where it ends.
  BeginOutput((int)job->uncompressedSize, OutputEndsByStream);
  int final;
  do {
    final = (int)GetBits(1);
    switch (GetBits(2)) {
      case 0: InflateStored(); break;
      case 1: InflateFixed(); break;
      case 2: InflateDynamic(); break;
      default: Unwind(UnwindCorrupt);
    }
  } while (!final);

  // Complete only with exactly the declared output and at most the filling bits of the
  // last byte left: a further whole byte of data is damage.
  if (window.windowCapacity == 0 && window.outputLeft == 0) UnwindAtInputEnd(8);
  Unwind(UnwindCorrupt);
}
