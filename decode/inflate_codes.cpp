// Inflate's coded data: literals, matches and the end-of-block code of one block.
#include "decode/huffman.h"
#include "decode/inflate.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

// The most that one pass of the fast loop can take and give. A pass is one match (a
// length code of at most 15 bits with up to 5 extra bits, a distance code of at most 15
// bits with up to 13 extra bits, up to 258 bytes), or one literal, or on a 64-bit word up
// to three.
constexpr int MaxCodeBits = 15;
constexpr int MaxLengthExtra = 5;
constexpr int MaxDistanceExtra = 13;
constexpr int MaxMatchBits = MaxCodeBits + MaxLengthExtra + MaxCodeBits + MaxDistanceExtra;
constexpr int MaxMatchLength = 258;
// A 64-bit word holds a whole match after one refill, and after two literals still more
// than a code, so the codes that follow literals are looked up before the refill. A 32-bit
// word is refilled once more before the distance code and, where that code has left fewer
// bits than its extra bits, once more before them.
constexpr bool WideWord = BitWordRefilled >= MaxMatchBits;
constexpr int PassRefills = WideWord ? 1 : 3;
static_assert(WideWord ? BitWordRefilled - 2 * MaxCodeBits >= MaxCodeBits
                       : BitWordRefilled >= MaxCodeBits + MaxLengthExtra && BitWordRefilled >= MaxDistanceExtra,
              "each refill covers what follows it");
constexpr int PassInputBytes = BitWindowReach(PassRefills);
// The room a pass needs at the segment's end: for the longest match, or, where each match
// is checked against the room left, for the literals of a pass (up to three on a 64-bit
// word). The checked loop takes over near the segment's end, so small entries run fast
// nearly to their end, and only there, since the check slows every match. Only on a 64-bit
// word: in the stub's 32-bit code the second loop would cost more than it saves.
constexpr bool TailLoop = WideWord;
template <bool matchesChecked>
constexpr int PassRoom = matchesChecked ? 3 : MaxMatchLength;

// Whether a match at segment position `fill` reaches before the entry's first byte, which
// deflate forbids: there the ring holds what the previous entry left. Once a whole ring of
// the entry lies behind, no distance does.
static inline bool ReachesBeforeEntry(int fill, int distance) { return distance > fill + window.outputBehind; }

// The fast loop: the simple loop's work on the same bits and bytes, for as long as the
// buffer holds PassInputBytes bytes of data from `next` on and the segment has PassRoom
// bytes and one more left. Under these two conditions all bits of a pass come from data in
// the buffer and lie at least 16 bits below validBits, so the simple loop would neither
// refill nor run out during the pass (it never looks further ahead than the bits of the
// pass), and no literal fills the segment. Where matches are checked, a match is copied
// here only while it leaves a byte of the segment and two words of the ring free; at one
// that does not, the loop stops with bitPos back at its length code, which starts the pass,
// for the simple loop to decode and copy with its flush and checks. Elsewhere no pass fills
// the segment. So nothing is flushed or checked here. Each pass starts just after a refill
// with the entry of its first code looked up. The loop hands bitPos and windowFill back
// wherever it stops; a code looked up ahead is simply dropped. Returns 1 after the
// end-of-block code, 0 when the conditions no longer hold.
template <bool matchesChecked>
static int FastCodes(const HuffEntry* litTable, const HuffEntry* distTable, int litBits, int distBits) {
  if (!fastLoopsOn) return 0;
  const uint8_t* lastRefill = bitInput.inputBuffer + (bitInput.validBits >> 3) - PassInputBytes;
  int fill = window.windowFill;
  const int capacity = window.windowCapacity;
  const int fillEnd = capacity - PassRoom<matchesChecked>;
  // Opening the window reads a word at bitPos / 8, which lies in the data when that byte
  // is no later than lastRefill; the first pass then starts after a refill like all others.
  if (bitInput.inputBuffer + (bitInput.bitPos >> 3) > lastRefill || fill >= fillEnd) return 0;

  const BitWord litMask = ((BitWord)1 << litBits) - 1;
  const BitWord distMask = ((BitWord)1 << distBits) - 1;
  const HuffEntry* slots = decoderTables.huff.slots;
  uint8_t* out = window.windowBytes + fill;
  uint8_t* const outEnd = window.windowBytes + fillEnd;
  uint8_t* const matchEnd = window.windowBytes + capacity - MatchBlock;
  BitWindow b;
  OpenBitWindow(b);
  if (b.next > lastRefill) return 0;  // nothing taken yet: bitPos stands
  RefillBitWindow(b);
  // The code's entry by its address, not its three fields: in the stub's 32-bit code that
  // leaves a register free, and the fields are read where they are needed.
  const HuffEntry* e = &litTable[b.word & litMask];
  int outcome = 0;  // 1 end of block, -1 an invalid code or a match before the entry
  while (b.next <= lastRefill && out < outEnd) {
    if (e->op == OpLiteral) {
      DropBits(b, e->bits);
      *out++ = (uint8_t)e->value;
      if constexpr (WideWord) {
        // Up to two more literals before the refill; whatever code comes instead waits,
        // looked up, for the next pass.
        e = &litTable[b.word & litMask];
        if (e->op == OpLiteral) {
          DropBits(b, e->bits);
          *out++ = (uint8_t)e->value;
          e = &litTable[b.word & litMask];
          if (e->op == OpLiteral) {
            DropBits(b, e->bits);
            *out++ = (uint8_t)e->value;
            RefillBitWindow(b);
            e = &litTable[b.word & litMask];
            continue;
          }
        }
        RefillBitWindow(b);
        continue;
      }
      RefillBitWindow(b);
      e = &litTable[b.word & litMask];
      continue;
    }
    const int passStart = b.count;
    if (e->op > MaxLengthExtra) {
      // Not a length code of the first level: a link to a longer code's sub-table, the end
      // of the block, or an invalid code.
      while (e->op > OpLiteral && e->op != OpInvalid) {
        DropBits(b, e->bits);
        e = &slots[e->value + (b.word & (((BitWord)1 << (e->op - 16)) - 1))];
      }
      if (e->op == OpInvalid) {
        outcome = -1;
        break;
      }
      if (e->op == OpLiteral) {
        DropBits(b, e->bits);
        *out++ = (uint8_t)e->value;
        RefillBitWindow(b);
        e = &litTable[b.word & litMask];
        continue;
      }
      if (e->op == OpEndOfBlock) {
        DropBits(b, e->bits);
        outcome = 1;
        break;
      }
    }
    DropBits(b, e->bits);
    int length = (int)(e->value + TakeBits(b, e->op));
    if (matchesChecked && length >= matchEnd - out) {
      b.count = passStart;  // back before the length code: no refill since the pass began
      break;
    }
    if constexpr (!WideWord) RefillBitWindow(b);
    HuffEntry d = TakeHuffCode(b, distTable, distMask, slots);
    if (d.op == OpInvalid) {
      outcome = -1;
      break;
    }
    if constexpr (!WideWord) {
      if (b.count < (int)d.op) RefillBitWindow(b);
    }
    int distance = (int)(d.value + TakeBits(b, d.op));
    if (ReachesBeforeEntry((int)(out - window.windowBytes), distance)) {
      outcome = -1;
      break;
    }

    // The next code first: its lookup need not wait for the copy.
    RefillBitWindow(b);
    e = &litTable[b.word & litMask];
    CopyMatchInSegment(out, distance, length);
    out += length;
  }
  CloseBitWindow(b);
  window.windowFill = (int)(out - window.windowBytes);
  // Damaged data: the same unwind as HuffDecode's at that code, or the simple loop's at
  // that match.
  if (outcome < 0) Unwind(UnwindCorrupt);
  return outcome;
}

void InflateCodes(const HuffEntry* litTable, const HuffEntry* distTable, int litBits, int distBits) {
  for (;;) {
    if (FastCodes<false>(litTable, distTable, litBits, distBits)) return;
    if constexpr (TailLoop) {
      if (FastCodes<true>(litTable, distTable, litBits, distBits)) return;
    }
    HuffEntry e = HuffDecode(litTable, litBits);
    if (e.op == OpLiteral) {
      PutByte((uint8_t)e.value);
      continue;
    }
    if (e.op == OpEndOfBlock) return;
    int length = (int)(e.value + GetBits(e.op));
    HuffEntry d = HuffDecode(distTable, distBits);
    int distance = (int)(d.value + GetBits(d.op));
    if (ReachesBeforeEntry(window.windowFill, distance)) Unwind(UnwindCorrupt);
    CopyMatch(distance, length);
  }
}
