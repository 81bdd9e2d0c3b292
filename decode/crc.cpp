// CRC-32 table and fold.
#include "decode/crc.h"

uint32_t crcTable[256];
uint32_t crcRegister;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTable[i] = c;
  }
}

void CrcFold(const uint8_t* bytes, int count) {
  uint32_t c = crcRegister;
  for (int i = 0; i < count; i++) c = (c >> 8) ^ crcTable[(c ^ bytes[i]) & 0xFF];
  crcRegister = c;
}
