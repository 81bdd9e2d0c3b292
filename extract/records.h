// ZIP header records exactly as stored: packed, little-endian, read straight from the file.
#pragma once
#include <stdint.h>

// Signatures are compared with their lowest bit flipped, so the plain values never
// appear in the program image (the archive scan would stop at them).
constexpr uint32_t SigFlip = 1;
constexpr uint32_t SigLocalFlipped = 0x04034B51;    // local file header
constexpr uint32_t SigCentralFlipped = 0x02014B51;  // central directory header
constexpr uint32_t SigEndFlipped = 0x06054B51;      // end of central directory
constexpr int KindCentral = 1;
constexpr int KindLocal = 3;
constexpr int KindEnd = 5;

// True when a signature read from the file is the record whose flipped value is given. The
// empty asm hides the flip from the optimiser, which would otherwise fold it back into a
// comparison with the plain signature.
inline int SignatureIs(uint32_t signature, uint32_t flipped) {
  uint32_t value = signature ^ SigFlip;
  __asm__("" : "+r"(value));
  return value == flipped;
}

#pragma pack(push, 1)
struct LocalHeader {
  uint32_t signature;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t time;
  uint16_t date;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};

struct CentralEntry {
  uint32_t signature;
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t time;
  uint16_t date;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
};
struct EndRecord {
  uint32_t signature;
  uint16_t diskNumber;
  uint16_t centralDisk;
  uint16_t entriesHere;
  uint16_t entriesTotal;
  uint32_t centralSize;
  uint32_t centralOffset;
  uint16_t commentLength;
};
#pragma pack(pop)

static_assert(sizeof(LocalHeader) == 30, "local header is 30 bytes on disk");
static_assert(sizeof(CentralEntry) == 46, "central header is 46 bytes on disk");
static_assert(__builtin_offsetof(LocalHeader, crc) == 14, "descriptor fields land at 14");
static_assert(__builtin_offsetof(CentralEntry, externalAttributes) == 38, "attributes at 38");
static_assert(__builtin_offsetof(CentralEntry, localHeaderOffset) == 42, "offset at 42");
static_assert(sizeof(EndRecord) == 22, "end record is 22 bytes on disk");
static_assert(__builtin_offsetof(EndRecord, centralOffset) == 16, "directory offset at 16");
