// CRC-32 of ZIP: reflected polynomial 0xEDB88320, preset all ones, result complemented.
#pragma once
#include <stdint.h>

extern uint32_t crcTable[256];
// Fifteen more tables for folding sixteen bytes at a time: crcSlices[k - 1][i] is the CRC
// step for byte value i followed by k zero bytes. Built at run time beside crcTable, so
// they cost the stub's file nothing.
constexpr int CrcSliceBytes = 16;
extern uint32_t crcSlices[CrcSliceBytes - 1][256];
extern uint32_t crcRegister;

void BuildCrcTable();
inline void CrcReset() { crcRegister = 0xFFFFFFFFu; }
void CrcFold(const uint8_t* bytes, int count);
inline uint32_t CrcResult() { return ~crcRegister; }
