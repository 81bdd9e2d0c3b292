// Compressed data of one entry as a bit stream, least significant bit first, read from
// the archive in blocks of up to 8 KB.
#pragma once
#include <stdint.h>

#include "decode/word.h"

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
