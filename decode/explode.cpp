// Explode: method 6, imploded data. LZ77 over a 4 KB dictionary, or 8 KB with flag bit 1,
// whose lengths, high distance bits and (with flag bit 2) literals are coded with prefix
// codes described at the start of the data.
//
// The data opens with two or three trees, each read from whole bytes: the literal tree (256
// symbols, only with flag bit 2), then the length tree and the distance tree (64 symbols
// each). A tree is one byte giving the count of the bytes that follow less one; each of them
// holds a code length less one in its low four bits and, in its high four, how many
// consecutive symbols less one take that length, from symbol 0 on. The lengths must cover
// every symbol exactly and form a complete code; codes are at most 16 bits, assigned as
// canonical codes, and sent with every bit complemented, first bit first.
// Then, without an end code, until the declared size has been produced: one bit, 1 for a
// literal (its tree's code, or 8 raw bits without a literal tree), 0 for a match: the low
// distance bits raw (6 for 4 KB, 7 for 8 KB), the distance tree's code for the high six
// bits, the length tree's code, and 8 more raw bits when that code is 63. The distance is
// the two parts joined, plus one; the length is the length code's symbol, plus those 8 bits
// after 63, plus a minimum of 3 with a literal tree, 2 without. A match may reach before the first byte, where the
// dictionary holds zeros.
#include "decode/decoders.h"
#include "decode/huffman.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

constexpr int ExplodeLongLength = 63;  // followed by 8 more bits of length

// The most one pass can take and give: a flag bit, then a literal code or 8 raw bits, or
// up to 7 low distance bits, a distance code, a length code and 8 more length bits. Codes
// are at most 16 bits; a match copies at most 63 + 255 + 3 bytes.
constexpr int MaxCodeBits = 16;
constexpr int MaxMatchStartBits = 1 + 7 + MaxCodeBits;
constexpr int MaxLengthBits = MaxCodeBits + 8;
constexpr int MaxPassBits = MaxMatchStartBits + MaxLengthBits;
constexpr int MaxMatchLength = ExplodeLongLength + 255 + 3;
// A 64-bit word holds a whole pass after one refill. A 32-bit one would need another before
// the length code; the stub, whose words are 32 bits, leaves the fast loop out instead,
// which keeps it some 700 bytes smaller (imploded archives are rare).
constexpr bool ExplodeFastLoop = BitWordRefilled >= MaxPassBits;
constexpr int PassInputBytes = BitWindowReach(1);

struct ExplodeCodes {
  const HuffEntry* literalTable;  // null: literals are 8 raw bits
  const HuffEntry* lengthTable;
  const HuffEntry* distanceTable;
  int literalBits, lengthBits, distanceBits;
  int lowBits;
  int minimum;
};

// Reads one stored code-length list (run-length pairs of length and repeat count) for
// `symbolCount` symbols and builds its table, indexed by the stream's complemented codes.
static const HuffEntry* ReadExplodeTree(int symbolCount, int* lookupBits) {
  uint8_t lengths[256];
  int entries = (int)GetBits(8) + 1;
  int filled = 0;
  for (int e = 0; e < entries; e++) {
    int length = (int)GetBits(4) + 1;
    int repeat = (int)GetBits(4) + 1;
    if (filled + repeat > symbolCount) Unwind(UnwindCorrupt);
    for (int r = 0; r < repeat; r++) lengths[filled++] = (uint8_t)length;
  }
  if (filled != symbolCount) Unwind(UnwindCorrupt);
  const HuffEntry* table;
  BuildPlainTable(lengths, symbolCount, &table, lookupBits, CodesInverted);
  return table;
}

// The fast loop: the simple pass's work on the same bits and bytes, for as long as the
// buffer holds PassInputBytes bytes of data from `next` on and the segment has room for the
// longest match and one byte more. Then every bit of a pass comes from data in the buffer
// and lies at least 16 bits below validBits, so the simple pass would neither refill nor
// run out (it never looks further ahead than the bits of the pass), and no pass fills the
// segment, so nothing is flushed, checked or ended. Hands bitPos and windowFill back when
// the conditions no longer hold.
static void FastPasses(const ExplodeCodes& c) {
  if constexpr (!ExplodeFastLoop) return;
  if (!fastLoopsOn) return;
  const uint8_t* lastRefill = bitInput.inputBuffer + (bitInput.validBits >> 3) - PassInputBytes;
  int fill = window.windowFill;
  const int fillEnd = window.windowCapacity - MaxMatchLength;
  if (bitInput.inputBuffer + (bitInput.bitPos >> 3) > lastRefill || fill >= fillEnd) return;

  const BitWord literalMask = ((BitWord)1 << c.literalBits) - 1;
  const BitWord lengthMask = ((BitWord)1 << c.lengthBits) - 1;
  const BitWord distanceMask = ((BitWord)1 << c.distanceBits) - 1;
  const HuffEntry* slots = decoderTables.huff.slots;
  uint8_t* out = window.windowBytes + fill;
  uint8_t* const outEnd = window.windowBytes + fillEnd;
  BitWindow b;
  OpenBitWindow(b);
  int invalid = 0;
  while (b.next <= lastRefill && out < outEnd) {
    RefillBitWindow(b);
    if (TakeBits(b, 1)) {
      uint32_t literal;
      if (c.literalTable) {
        HuffEntry e = TakeHuffCode(b, c.literalTable, literalMask, slots);
        invalid = e.op != OpLiteral;
        if (invalid) break;
        literal = e.value;
      } else {
        literal = TakeBits(b, 8);
      }
      *out++ = (uint8_t)literal;
      continue;
    }
    int low = (int)TakeBits(b, c.lowBits);
    HuffEntry high = TakeHuffCode(b, c.distanceTable, distanceMask, slots);
    HuffEntry length = TakeHuffCode(b, c.lengthTable, lengthMask, slots);
    invalid = high.op != OpLiteral || length.op != OpLiteral;
    if (invalid) break;
    int n = (int)length.value;
    if (n == ExplodeLongLength) n += (int)TakeBits(b, 8);
    n += c.minimum;
    CopyMatchInSegment(out, (((int)high.value << c.lowBits) | low) + 1, n);
    out += n;
  }
  CloseBitWindow(b);
  window.windowFill = (int)(out - window.windowBytes);
  // Complete code sets have no invalid codes; should one turn up, end as HuffDecode would.
  if (invalid) Unwind(UnwindCorrupt);
}

void Explode(const DecodeJob* job) {
  BeginOutput((int)job->uncompressedSize, OutputEndsAtSize);
  ResetHuffArena();
  // Matches may reach up to 8 KB before the first byte; they read zeros there.
  for (int i = ClearedHistoryStart; i < WindowSize; i++) window.windowBytes[i] = 0;

  ExplodeCodes c;
  c.lowBits = (job->flags & FlagImplodeLargeWindow) ? 7 : 6;
  const int literalsCoded = job->flags & FlagImplodeLiteralTree;
  c.minimum = literalsCoded ? 3 : 2;
  c.literalTable = nullptr;
  c.literalBits = ExplodeLiteralLookupBits;
  if (literalsCoded) c.literalTable = ReadExplodeTree(256, &c.literalBits);
  c.lengthBits = ExplodeLengthLookupBits;
  c.lengthTable = ReadExplodeTree(64, &c.lengthBits);
  c.distanceBits = ExplodeDistanceLookupBits;
  c.distanceTable = ReadExplodeTree(64, &c.distanceBits);

  for (;;) {
    FastPasses(c);
    if (GetBits(1)) {
      uint32_t b = c.literalTable ? HuffDecode(c.literalTable, c.literalBits).value : GetBits(8);
      PutByte((uint8_t)b);
    } else {
      int low = (int)GetBits(c.lowBits);
      int high = (int)HuffDecode(c.distanceTable, c.distanceBits).value;
      int distance = (high << c.lowBits) | low;
      int length = (int)HuffDecode(c.lengthTable, c.lengthBits).value;
      if (length == ExplodeLongLength) length += (int)GetBits(8);
      CopyMatch(distance + 1, length + c.minimum);
    }
  }
}
