// CRC-32 table and fold.
#include "decode/crc.h"

uint32_t crcTable[256];
uint32_t crcSlices[CrcSliceBytes - 1][256];
uint32_t crcRegister;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTable[i] = c;
  }
  // One zero byte more per table: the step of the table before, carried on by one byte.
  const uint32_t* before = crcTable;
  for (int t = 0; t < CrcSliceBytes - 1; t++) {
    for (int i = 0; i < 256; i++) crcSlices[t][i] = (before[i] >> 8) ^ crcTable[before[i] & 0xFF];
    before = crcSlices[t];
  }
}

static inline uint32_t Le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The table of the byte `k` places before the end of a 16-byte step, for the byte of the
// word that sits there.
static inline uint32_t Slice(int k, uint32_t byte) { return k == 0 ? crcTable[byte] : crcSlices[k - 1][byte]; }

// The four table steps of one word, for the bytes that sit `k` + 3 to `k` places before the
// end of a 16-byte step.
static inline uint32_t SliceWord(uint32_t w, int k) {
  return (Slice(k + 3, w & 0xFF) ^ Slice(k + 2, (w >> 8) & 0xFF)) ^
         (Slice(k + 1, (w >> 16) & 0xFF) ^ Slice(k, w >> 24));
}

// Sixteen bytes per step: the register folds into the first four, and each byte goes
// through the table that carries it past the bytes after it. The same register as one
// byte at a time. The last twelve bytes do not depend on the register, so their steps are
// combined first and only the first word's wait for it.
void CrcFold(const uint8_t* bytes, int count) {
  uint32_t c = crcRegister;
  while (count >= CrcSliceBytes) {
    uint32_t rest = SliceWord(Le32(bytes + 4), 8) ^ (SliceWord(Le32(bytes + 8), 4) ^ SliceWord(Le32(bytes + 12), 0));
    c = SliceWord(c ^ Le32(bytes), 12) ^ rest;
    bytes += CrcSliceBytes;
    count -= CrcSliceBytes;
  }
  for (int i = 0; i < count; i++) c = (c >> 8) ^ crcTable[(c ^ bytes[i]) & 0xFF];
  crcRegister = c;
}
