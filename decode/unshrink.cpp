// Unshrink: method 1, shrunk data. Dynamic LZW with codes of 9 to 13 bits, low bit first,
// whose width the stream raises itself, and a partial clear that frees the dictionary's
// leaves.
//
// Codes 0 to 255 stand for their byte. 256 is a control code, followed by a subcode of the
// current width: 1 widens the codes by one bit (never past 13), 2 frees every code from 257
// on that is no other code's prefix; other subcodes do nothing. After each string code but
// the first, the lowest free code from 257 on, while there is one, is defined as the
// previous code's string plus the first byte of this one, so a code sent before it is
// defined stands for the previous string plus that string's own first byte. The first code is a byte.
// There is no end code: the data ends when the declared size has been produced.
#include "decode/decoders.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

constexpr int ShrinkControlCode = 256;
constexpr int ShrinkFirstFree = 257;
constexpr int ShrinkCodeCount = 8192;  // also the permanent free marker in prefix
constexpr int ShrinkMaxWidth = 13;
constexpr uint16_t ShrinkFree = 0xFFFF;
constexpr int ShrinkStackSize = sizeof(ShrinkTables::stack);
// Strings end a word before the stack does, so that a word read at a string's first byte
// stays in the stack. That leaves room for every walk that ends, since such a walk meets no
// code twice; only a walk round a loop of damaged data fills the stack.
constexpr int ShrinkStringEnd = ShrinkStackSize - (int)sizeof(MachineWord);

static_assert(sizeof(ShrinkTables::prefix) / sizeof(uint16_t) == ShrinkCodeCount + 1,
              "one prefix per code plus the free marker");
static_assert(sizeof(ShrinkTables::suffix) == ShrinkCodeCount, "one suffix per code");
static_assert(ShrinkStackSize > ShrinkCodeCount - ShrinkFirstFree,
              "the stack doubles as the marks of codes 257 to 8,191, with a byte to spare");
static_assert(ShrinkStringEnd > ShrinkCodeCount - ShrinkFirstFree + 2,
              "a chain through every code, with a free code's byte, fits before the strings' end");
static_assert((1 << ShrinkMaxWidth) == ShrinkCodeCount, "13-bit codes stay inside the tables");
static_assert(ShrinkFree == 0xFFFF, "or-ing all ones into a prefix frees its code");

// The lowest free code from `code` on; the marker at 8,192 always stops the search.
static int NextFreeFrom(const uint16_t* prefix, int code) {
  while (prefix[code] != ShrinkFree) code++;
  return code;
}

// Frees every code below nextFree that is no other such code's prefix. The loops have no
// branches of their own, which matters since the data decides each step: a prefix outside
// the range clears a mark that no code owns (the stack's last byte, past the marks), and a
// marked code's prefix becomes the free marker by or-ing all ones into it.
static int PartialClear(ShrinkTables& t, int nextFree) {
  uint8_t* marks = t.stack;  // mark of code c at c - 257; the stack is empty here
  const unsigned codes = (unsigned)(nextFree - ShrinkFirstFree);
  const unsigned noCode = ShrinkStackSize - 1;
  for (unsigned i = 0; i < codes; i++) marks[i] = 1;
  for (unsigned i = 0; i < codes; i++) {
    unsigned p = (unsigned)t.prefix[ShrinkFirstFree + i] - ShrinkFirstFree;
    marks[p < codes ? p : noCode] = 0;
  }
  for (unsigned i = 0; i < codes; i++) t.prefix[ShrinkFirstFree + i] |= (uint16_t)(0u - marks[i]);
  return NextFreeFrom(t.prefix, ShrinkFirstFree);
}

void Unshrink(const DecodeJob* job) {
  BeginOutput((int)job->uncompressedSize, OutputEndsAtSize);
  ShrinkTables& t = decoderTables.shrink;
  fixedTablesHeld = 0;
  for (int c = 0; c < 256; c++) t.suffix[c] = (uint8_t)c;
  for (int c = ShrinkFirstFree; c <= ShrinkCodeCount; c++) t.prefix[c] = ShrinkFree;

  int codeWidth = 9;
  int nextFree = ShrinkFirstFree;
  int previousCode = (int)GetBits(9);
  // A first code of 256 or more has no string: damaged data.
  if (previousCode >= ShrinkControlCode) Unwind(UnwindCorrupt);
  uint8_t previousFirst = (uint8_t)previousCode;
  PutByte(previousFirst);

  for (;;) {
    int code = (int)GetBits(codeWidth);
    if (code == ShrinkControlCode) {
      int subcode = (int)GetBits(codeWidth);
      if (subcode == 1) {
        // Wider than 13 bits would name codes outside the tables.
        if (codeWidth == ShrinkMaxWidth) Unwind(UnwindCorrupt);
        codeWidth++;
      } else if (subcode == 2) {
        nextFree = PartialClear(t, nextFree);
      }
      continue;
    }

    // The string is built backwards from the stack's end. A code not yet defined (free)
    // stands for previousCode's string plus its first byte, at any step of the walk.
    int sp = ShrinkStringEnd;
    int c = code;
    while (c >= ShrinkFirstFree) {
      if (sp == 0) Unwind(UnwindCorrupt);  // longer than any string a valid stream builds
      if (t.prefix[c] == ShrinkFree) {
        // A free previousCode would send the walk round in a circle.
        if (previousCode >= ShrinkFirstFree && t.prefix[previousCode] == ShrinkFree) {
          Unwind(UnwindCorrupt);
        }
        t.stack[--sp] = previousFirst;
        c = previousCode;
      } else {
        t.stack[--sp] = t.suffix[c];
        c = t.prefix[c];
      }
    }
    if (c == ShrinkControlCode || sp == 0) Unwind(UnwindCorrupt);
    uint8_t first = t.suffix[c];
    t.stack[--sp] = first;
    PutRunFromWord(t.stack + sp, ShrinkStringEnd - sp);

    if (nextFree < ShrinkCodeCount) {
      t.prefix[nextFree] = (uint16_t)previousCode;
      t.suffix[nextFree] = first;
      nextFree = NextFreeFrom(t.prefix, nextFree + 1);
    }
    previousCode = code;
    previousFirst = first;
  }
}
