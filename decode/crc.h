// CRC-32 of ZIP: reflected polynomial 0xEDB88320, preset all ones, result complemented.
#pragma once
#include <stdint.h>

extern uint32_t crcTable[256];
extern uint32_t crcRegister;

void BuildCrcTable();
inline void CrcReset() { crcRegister = 0xFFFFFFFFu; }
void CrcFold(const uint8_t* bytes, int count);
inline uint32_t CrcResult() { return ~crcRegister; }
