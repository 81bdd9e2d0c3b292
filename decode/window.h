// The decoders' input and output. In: an entry's compressed data as a bit stream, least
// significant bit first, read from the archive in blocks of up to 8 KB, with the fast loops'
// word-wide view of the same bits. Out: the 32 KB ring that back references read from, each
// full segment folded into the CRC and handed on through WriteDecoded.
#pragma once
#include <stdint.h>

#include "decode/unwind.h"

// The machine word the decoders copy and load bits in: 32 bits in the stub. A test build may
// ask for 32 bits on a 64-bit host, to run the stub's own arithmetic there.
#ifdef KORVALIN_BIT_WORD_32
using MachineWord = uint32_t;
#else
using MachineWord = uintptr_t;
#endif

// ==== bit input ==========================================================================

constexpr int InputBufferSize = 8192;

struct BitInput {
  uint8_t inputBuffer[InputBufferSize + 4];  // 4 bytes of slack: a word read at 8,192 stays inside
  int bitPos;
  int validBits;
  int compressedLeft;
  int endOfInputCode;
};

extern BitInput bitInput;
extern const uint32_t BitMask[17];

// An entry's input of `compressedSize` bytes, none read yet.
void BeginInput(uint32_t compressedSize);
// The refills behind GetBits and PeekBits, out of line: they run once per block.
uint32_t GetBitsRefill(int n);
uint32_t PeekBitsRefill(int n);
[[noreturn]] void SkipBitsOverrun();

// The extraction rule: the 32-bit little-endian word at byte p / 8, shifted by p mod 8.
inline uint32_t BitsAt(int position) {
  const uint8_t* p = bitInput.inputBuffer + (position >> 3);
  uint32_t word = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                  ((uint32_t)p[3] << 24);
  return word >> (position & 7);
}

inline uint32_t GetBits(int n) {
  int position = bitInput.bitPos;
  if (position + n <= bitInput.validBits) {
    bitInput.bitPos = position + n;
    return BitsAt(position) & BitMask[n];
  }
  return GetBitsRefill(n);
}

inline uint32_t PeekBits(int n) {
  if (bitInput.bitPos + n > bitInput.validBits) return PeekBitsRefill(n);
  return BitsAt(bitInput.bitPos) & BitMask[n];
}

// Only after a PeekBits of at least n bits, which has read whatever could be read.
inline void SkipBits(int n) {
  bitInput.bitPos += n;
  if (bitInput.bitPos > bitInput.validBits) SkipBitsOverrun();
}

// ---- the fast loops' view of the same bits ---------------------------------------------
//
// While plenty of the buffer is left, Inflate and Explode take their bits from a machine
// word instead: `next` points at the first buffer byte not yet loaded into `word`, and the
// `count` low bits of `word` are the stream from bitPos on, so bitPos = 8 * (next - buffer)
// - count. A refill loads a whole word at `next`, counts the whole bytes that fit and leaves
// at least BitWordRefilled bits. The bits above `count` hold the stream's next bits or zeros,
// never anything else, so or-ing in the same bytes again changes nothing.

using BitWord = MachineWord;
constexpr int BitWordBits = 8 * (int)sizeof(BitWord);
constexpr int BitWordRefilled = BitWordBits - 8;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are loaded little-endian");

// Buffer bytes that `refills` refills may read from `next` on: each advances `next` by at
// most a word less one byte and reads a whole word.
constexpr int BitWindowReach(int refills) {
  return (refills - 1) * ((int)sizeof(BitWord) - 1) + (int)sizeof(BitWord);
}

// A test build may turn the fast loops off, to compare them with the simple ones on the
// same input; in every other build they are simply on.
#ifdef KORVALIN_FAST_LOOP_SWITCH
extern bool fastLoopsOn;
#else
constexpr bool fastLoopsOn = true;
#endif

struct BitWindow {
  const uint8_t* next;
  BitWord word;
  int count;
};

inline BitWord LoadWord(const uint8_t* p) {
  BitWord w;
  __builtin_memcpy(&w, p, sizeof w);
  return w;
}

// Needs a whole word of buffer at `next`.
inline void RefillBitWindow(BitWindow& b) {
  b.word |= LoadWord(b.next) << b.count;
  b.next += (BitWordBits - 1 - b.count) >> 3;
  b.count |= BitWordRefilled;
}

inline void DropBits(BitWindow& b, int n) {
  b.word >>= n;
  b.count -= n;
}

inline uint32_t TakeBits(BitWindow& b, int n) {
  uint32_t value = (uint32_t)(b.word & (((BitWord)1 << n) - 1));
  DropBits(b, n);
  return value;
}

// Takes over from bitPos; the caller has made sure a word at bitPos / 8 lies in the buffer.
inline void OpenBitWindow(BitWindow& b) {
  b.next = bitInput.inputBuffer + (bitInput.bitPos >> 3);
  b.word = 0;
  b.count = 0;
  RefillBitWindow(b);
  DropBits(b, bitInput.bitPos & 7);
}

inline void CloseBitWindow(const BitWindow& b) {
  bitInput.bitPos = 8 * (int)(b.next - bitInput.inputBuffer) - b.count;
}

// ==== output window ======================================================================

constexpr int WindowSize = 32768;
// Explode and Unreduce may reach up to 8 KB (Explode's large dictionary) before an entry's
// first byte, where they must read zeros: the ring's last 8 KB, cleared when they begin.
constexpr int ClearedHistoryStart = WindowSize - 8192;

struct OutputWindow {
  uint8_t windowBytes[WindowSize];
  int windowFill;
  int windowCapacity;
  int outputLeft;
  int strictEnd;  // the OutputEnd asked for: not 0 for OutputEndsAtSize
  // Bytes of this entry in the segments before the current one, counted only up to a whole
  // ring: 0 in the first segment, WindowSize after it. With windowFill it tells how far back
  // the entry's own output reaches, which is all a deflate match may copy; the ring beyond
  // holds what the previous entry left.
  int outputBehind;
};

extern OutputWindow window;

// What ends an entry's output. Unshrink, Unreduce and Explode have no end code: producing the
// declared size ends the entry, and its input must end there too (CheckInputEnd). Inflate's
// stream says itself where it ends, so producing the size only closes the window.
enum OutputEnd { OutputEndsByStream = 0, OutputEndsAtSize = 1 };

void BeginOutput(int size, OutputEnd end);
void PutBytes(const uint8_t* source, int count);
void CopyMatch(int distance, int length);
// The one way out for finished output: its CRC, then WriteDecoded. Used by the ring's flush
// and by stored entries, which pass through the ring without a history.
void FlushOutput(const uint8_t* bytes, int count);
// The end of an entry whose output ends at its size: UnwindAtInputEnd(9), so that at most the
// rest of the last byte or one unread byte may be left.
void CheckInputEnd();

// Ends the entry: UnwindDone when fewer than `bits` bits of its compressed data are left
// unread (in the buffer and in the archive together), UnwindCorrupt otherwise. The read is
// the test: GetBits unwinds with endOfInputCode when the input holds fewer bits than it
// asks for, so with that code set to UnwindDone a read that fails means the input is used
// up, and one that returns has found data after the end.
[[noreturn]] inline void UnwindAtInputEnd(int bits) {
  bitInput.endOfInputCode = UnwindDone;
  GetBits(bits);
  Unwind(UnwindCorrupt);
}

// `count` bytes (a word or more) copied in words, the last one laid over the end, for source
// and target at least a word apart.
inline void CopyWords(uint8_t* target, const uint8_t* source, int count) {
  using Word = MachineWord;
  constexpr int W = (int)sizeof(Word);
  Word w;
  for (int i = 0; i < count - W; i += W) {
    __builtin_memcpy(&w, source + i, W);
    __builtin_memcpy(target + i, &w, W);
  }
  __builtin_memcpy(&w, source + count - W, W);
  __builtin_memcpy(target + count - W, &w, W);
}

// Copies `count` bytes forward with the result of a copy one byte at a time, also when the
// ranges overlap. Words go at once where source and target lie at least a word apart, so
// no word reads a byte that the same word writes; a last word, laid over the end, covers
// the rest. Anything closer goes byte by byte, except a repeat of the byte just before the
// target (distance 1), which is written in words of that byte.
inline void CopyForward(uint8_t* target, const uint8_t* source, int count) {
  using Word = MachineWord;
  constexpr int W = (int)sizeof(Word);
  uintptr_t ahead = (uintptr_t)target - (uintptr_t)source;
  uintptr_t behind = (uintptr_t)source - (uintptr_t)target;
  if (ahead >= (uintptr_t)W && behind >= (uintptr_t)W) {
    if (count >= W) {
      CopyWords(target, source, count);
      return;
    }
    if constexpr (W == 8) {
      if (count >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, source, 4);
        __builtin_memcpy(&b, source + count - 4, 4);
        __builtin_memcpy(target, &a, 4);
        __builtin_memcpy(target + count - 4, &b, 4);
        return;
      }
    }
  } else if (ahead == 1 && count >= W) {
    Word w = (Word)source[0] * (~(Word)0 / 0xFF);
    for (int i = 0; i < count - W; i += W) __builtin_memcpy(target + i, &w, W);
    __builtin_memcpy(target + count - W, &w, W);
    return;
  }
  for (int i = 0; i < count; i++) target[i] = source[i];
}

// The general way of CopyMatchInSegment, out of line so that the fast loops keep their
// registers: forward from ring position `start`, wrapping at the ring's end.
void CopyFromRing(uint8_t* target, int start, int length);

// A two-word block of ones and then one of zeros: the two words that start n bytes before
// the zeros have ones in their first n bytes, for n from 1 to MatchBlock.
constexpr int MatchBlock = 2 * (int)sizeof(MachineWord);
struct MatchMaskTable {
  uint8_t bytes[2 * MatchBlock];
};
constexpr MatchMaskTable MakeMatchMasks() {
  MatchMaskTable t{};
  for (int i = 0; i < MatchBlock; i++) t.bytes[i] = 0xFF;
  return t;
}
inline constexpr MatchMaskTable MatchMasks = MakeMatchMasks();

// CopyMatch inside the current segment, for the fast loops, which keep windowFill themselves
// and have made sure that `length` bytes fit before the segment's end and that two words
// at the target stay inside the ring: no flush, no check, and the target never wraps.
// When source and target lie two words apart or more and the source does not wrap, a
// match of up to two words is merged into the two words at the target, whose other bytes
// keep their values (on 64-bit words only: the stub's 32-bit code stays small). A match of
// a word or more goes in whole words where no word reads what the same word writes: a
// source at least a word behind the target and, where it lies ahead of it after the
// ring's wrap, at least a word ahead, and not wrapping itself. Anything else takes the
// general way.
inline void CopyMatchInSegment(uint8_t* target, int distance, int length) {
  using Word = MachineWord;
  constexpr int W = (int)sizeof(Word);
  uint8_t* ring = window.windowBytes;
  int start = ((int)(target - ring) - distance) & (WindowSize - 1);
  const uint8_t* source = ring + start;
  if (W == 8 && length <= MatchBlock && distance >= MatchBlock && distance <= WindowSize - MatchBlock &&
      start <= WindowSize - MatchBlock) {
    Word a, b, oldA, oldB, maskA, maskB;
    const uint8_t* mask = MatchMasks.bytes + MatchBlock - length;
    __builtin_memcpy(&a, source, W);
    __builtin_memcpy(&b, source + W, W);
    __builtin_memcpy(&oldA, target, W);
    __builtin_memcpy(&oldB, target + W, W);
    __builtin_memcpy(&maskA, mask, W);
    __builtin_memcpy(&maskB, mask + W, W);
    a = (a & maskA) | (oldA & ~maskA);
    b = (b & maskB) | (oldB & ~maskB);
    __builtin_memcpy(target, &a, W);
    __builtin_memcpy(target + W, &b, W);
    return;
  }
  if (length >= W && distance >= W && distance <= WindowSize - W && start + length <= WindowSize) {
    CopyWords(target, source, length);
    return;
  }
  CopyFromRing(target, start, length);
}

// PutBytes without the call while the bytes fit before the segment's end, as PutByte does
// for one byte: the run is copied into the ring at once; anything else goes to PutBytes.
inline void PutRun(const uint8_t* source, int count) {
  int f = window.windowFill;
  if (f + count < window.windowCapacity) {
    CopyForward(window.windowBytes + f, source, count);
    window.windowFill = f + count;
    return;
  }
  PutBytes(source, count);
}

// PutRun for a source that may be read a whole word long, whatever `count` (1 or more): a
// run of up to a word is merged into the word at the target, whose other bytes keep their
// values, while it fits before the segment's end and the word inside the ring.
inline void PutRunFromWord(const uint8_t* source, int count) {
  using Word = MachineWord;
  constexpr int W = (int)sizeof(Word);
  int f = window.windowFill;
  if (count <= W && f + count < window.windowCapacity && f <= WindowSize - W) {
    Word w, old;
    __builtin_memcpy(&w, source, W);
    __builtin_memcpy(&old, window.windowBytes + f, W);
    Word mask = ~(Word)0 >> (8 * (W - count));
    w = (w & mask) | (old & ~mask);
    __builtin_memcpy(window.windowBytes + f, &w, W);
    window.windowFill = f + count;
    return;
  }
  PutRun(source, count);
}

inline void PutByte(uint8_t b) {
  if (window.windowFill + 1 < window.windowCapacity) {
    window.windowBytes[window.windowFill++] = b;
  } else {
    PutBytes(&b, 1);
  }
}
