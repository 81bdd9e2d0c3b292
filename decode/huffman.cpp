// Building the linked lookup tables of a canonical prefix code, and decoding one symbol.
//
// A canonical code is given by its code lengths alone: codes are assigned in order of
// length, and within one length in order of symbol, each the previous code plus one, moved
// one bit left at each longer length. Length 0 means no code. A set is complete when the
// codes fill the whole code space (the sum of 2^-length is 1). The streams send a code's
// first bit first, into the low bit of the bit input, so a table is indexed by the codes'
// bits in reverse: the first level by the first lookupBits bits, each sub-table by the bits
// that follow.
#include "decode/huffman.h"

#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

constexpr int MaxCodeLength = 16;
// The largest alphabet handed to the builder: Inflate's 288 literal/length symbols.
constexpr int MaxSymbols = 320;

void ResetHuffArena() {
  decoderTables.huff.used = 0;
  fixedTablesHeld = 0;
}

// Hands out `size` consecutive slots, or ends the entry when they would pass the last slot:
// only incomplete distance sets with long codes can ask for that much (see HuffArenaSlots).
static HuffEntry* TakeSlots(int size) {
  HuffArena& arena = decoderTables.huff;
  if (size > HuffArenaSlots - arena.used) Unwind(UnwindCorrupt);
  HuffEntry* slots = arena.slots + arena.used;
  arena.used += size;
  return slots;
}

static HuffEntry CodeEntry(int sym, int bits, int simpleCount, const uint32_t* baseList,
                           const uint32_t* extraList, int listLength) {
  HuffEntry e;
  e.bits = (uint16_t)bits;
  e.value = 0;
  if (sym < 0) {
    e.op = OpInvalid;  // a filler that completes an accepted incomplete set
  } else if (sym < simpleCount) {
    e.op = sym < 256 ? OpLiteral : OpEndOfBlock;
    e.value = (uint32_t)sym;
  } else if (sym - simpleCount < listLength) {
    e.op = (uint16_t)extraList[sym - simpleCount];
    e.value = baseList[sym - simpleCount];
  } else {
    e.op = OpInvalid;
  }
  return e;
}

void BuildHuffTable(const uint8_t* lengths, int count, int simpleCount, const uint32_t* baseList,
                    const uint32_t* extraList, int listLength, const HuffEntry** table,
                    int* lookupBits, HuffCompleteness completeness, HuffCodeBits codeBits) {
  const int incompleteAllowed = completeness == IncompleteAllowed;
  const int invertedCodes = codeBits == CodesInverted;
  HuffArena& arena = decoderTables.huff;
  if (count > MaxSymbols) Unwind(UnwindCorrupt);
  *table = arena.slots + arena.used;

  int codes[MaxCodeLength + 1];
  for (int L = 0; L <= MaxCodeLength; L++) codes[L] = 0;
  for (int s = 0; s < count; s++) {
    if (lengths[s] > MaxCodeLength) Unwind(UnwindCorrupt);
    codes[lengths[s]]++;
  }
  if (codes[0] == count) {
    // No codes at all: one entry that consumes nothing.
    HuffEntry* slot = TakeSlots(1);
    slot->op = 0;
    slot->bits = 0;
    slot->value = 0;
    *lookupBits = 0;
    return;
  }

  int shortest = 1;
  while (codes[shortest] == 0) shortest++;
  int longest = MaxCodeLength;
  while (codes[longest] == 0) longest--;
  int lb = *lookupBits;
  if (lb < shortest) lb = shortest;
  if (lb > longest) lb = longest;
  *lookupBits = lb;

  // Does the set fill the code space exactly?
  int left = 1 << shortest;
  for (int L = shortest; L < longest; L++) {
    left -= codes[L];
    if (left < 0) Unwind(UnwindCorrupt);
    left *= 2;
  }
  left -= codes[longest];
  if (left < 0) Unwind(UnwindCorrupt);
  if (left > 0) {
    // Accepted in every alphabet: a single code of one bit, which leaves half the space
    // unused. RFC 1951 allows one code for a single used symbol; its unused code decodes as
    // invalid.
    if (!incompleteAllowed && longest != 1) Unwind(UnwindCorrupt);
    codes[longest] += left;  // fillers: the last codes, owned by no symbol
  }

  // Symbols in canonical order: by length, then by symbol.
  int16_t valueList[MaxSymbols];
  int offset[MaxCodeLength + 2];
  offset[1] = 0;
  for (int L = 1; L <= MaxCodeLength; L++) {
    // Fillers are counted in codes[longest] but have no place in the list.
    int real = L == longest ? codes[L] - left : codes[L];
    offset[L + 1] = offset[L] + real;
  }
  int symbolCodes = offset[MaxCodeLength + 1];
  // Symbols without a code go behind the list's end, where nothing reads them: no branch on
  // a length, which in a literal/length set is hard to foresee.
  offset[0] = symbolCodes;
  for (int s = 0; s < count; s++) valueList[offset[lengths[s]]++] = (int16_t)s;

  // The walk over all codes. `code` holds the current code with its first bit in bit 0.
  HuffEntry* levelTable[MaxCodeLength];
  int levelWidth[MaxCodeLength];
  uint32_t levelPrefix[MaxCodeLength];
  int h = -1;
  int w = -lb;
  uint32_t code = 0;
  int next = 0;  // position in valueList
  // The first level is laid out for its first b bits when its first 2^b slots hold every
  // code of at most b bits wherever it falls there. A code of length k repeats every 2^k
  // slots, so doubling that part at each next length places all shorter codes at once, and
  // each code of the first level is stored only once, not once per slot. The slots of longer
  // codes' prefixes copied along are stored over when their turn comes.
  for (int k = shortest; k <= longest; k++) {
    // Laid out for k - 1 bits, the first level doubles to k; from lb bits on, where links to
    // second-level tables go, it is laid out to its full width.
    if (k > shortest && k <= lb) {
      __builtin_memcpy(levelTable[0] + (1u << (k - 1)), levelTable[0], sizeof(HuffEntry) << (k - 1));
    }
    for (int r = codes[k]; r > 0; r--) {
      while (k > w + lb) {
        h++;
        w += lb;
        int z = longest - w < lb ? longest - w : lb;
        int j = k - w < z ? k - w : z;
        if (j < z && (1 << j) > r) {
          // The codes of this length leave room: widen while longer codes would fill it.
          int spare = (1 << j) - r;
          for (;;) {
            j++;
            if (j == z) break;
            spare *= 2;
            if (spare <= codes[w + j]) break;
            spare -= codes[w + j];
          }
        }
        HuffEntry* slots = TakeSlots(1 << j);
        levelTable[h] = slots;
        levelWidth[h] = j;
        levelPrefix[h] = code & BitMask[w];
        if (h > 0) {
          uint32_t index = code >> (w - lb);
          if (invertedCodes) index ^= BitMask[levelWidth[h - 1]];
          HuffEntry& link = levelTable[h - 1][index];
          link.op = (uint16_t)(16 + j);
          link.bits = (uint16_t)lb;
          link.value = (uint32_t)(slots - arena.slots);
        }
      }

      int sym = next < symbolCodes ? valueList[next] : -1;
      next++;
      HuffEntry entry = CodeEntry(sym, k - w, simpleCount, baseList, extraList, listLength);
      // One store per slot: the entry as a single 64-bit value, which the compiler would
      // otherwise write field by field.
      uint64_t packed;
      __builtin_memcpy(&packed, &entry, sizeof packed);
      HuffEntry* target = levelTable[h];
      int width = levelWidth[h];
      // In the first level the code takes the one slot it has in its own k bits.
      if (h == 0) width = k;
      uint32_t flip = invertedCodes ? BitMask[width] : 0;
      for (uint32_t t = code >> w; t < (1u << width); t += 1u << (k - w)) {
        __builtin_memcpy(target + (t ^ flip), &packed, sizeof packed);
      }

      // Reversed increment: add 1 at the code's last bit, carrying towards its first.
      uint32_t bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code |= bit;

      while ((code & BitMask[w]) != levelPrefix[h]) {
        h--;
        w -= lb;
      }
    }
  }
}

HuffEntry HuffDecode(const HuffEntry* table, int lookupBits) {
  HuffEntry e = table[PeekBits(lookupBits)];
  while (e.op > OpLiteral) {
    if (e.op == OpInvalid) Unwind(UnwindCorrupt);
    SkipBits(e.bits);
    e = decoderTables.huff.slots[e.value + PeekBits(e.op - 16)];
  }
  SkipBits(e.bits);
  return e;
}
