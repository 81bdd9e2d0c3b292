// Compressed data of one entry as a bit stream, least significant bit first, read from
// the archive in blocks of up to 8 KB.
#pragma once
#include <stdint.h>
#include "extract/records.h"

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

void BeginInput(const CentralEntry* entry);
uint32_t GetBits(int n);
uint32_t PeekBits(int n);
void SkipBits(int n);

// The extraction rule: the 32-bit little-endian word at byte p / 8, shifted by p mod 8.
inline uint32_t BitsAt(int position) {
  const uint8_t* p = bitInput.inputBuffer + (position >> 3);
  uint32_t word = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                  ((uint32_t)p[3] << 24);
  return word >> (position & 7);
}
