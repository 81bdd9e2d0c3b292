// ZIP header records exactly as stored: packed, little-endian, read straight from the file.
#pragma once
#include <stdint.h>

#include "decode/job.h"  // the flag bits the decoders read: FlagEncrypted

// Signatures are compared with their lowest bit flipped, so the plain values never
// appear in the program image (the archive scan would stop at them).
constexpr uint32_t SigFlip = 1;
constexpr uint32_t SigLocalFlipped = 0x04034B51;    // local file header
constexpr uint32_t SigCentralFlipped = 0x02014B51;  // central directory header
constexpr uint32_t SigEndFlipped = 0x06054B51;      // end of central directory
// A data descriptor's optional signature; the walk finds a descriptor by its sizes, only
// the builder writes it.
constexpr uint32_t SigDescriptorFlipped = 0x08074B51;
constexpr uint32_t SigZip64LocatorFlipped = 0x07064B51;  // Zip64 end locator, read by mksfx only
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

// The signature as the file stores it, for a program that writes records (mksfx, tests).
// Flipped back at run time, behind the same barrier, so that no program of ours holds the
// plain value: mksfx.exe would otherwise look like an archive to a tool that scans it.
inline uint32_t StoredSignature(uint32_t flipped) {
  uint32_t value = flipped;
  __asm__("" : "+r"(value));
  return value ^ SigFlip;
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

// The sizes on disk, and what follows a signature that has been read on its own.
constexpr int SignatureSize = 4;
constexpr int LocalHeaderSize = 30;
constexpr int CentralEntrySize = 46;
constexpr int EndRecordSize = 22;
constexpr int LocalHeaderRest = LocalHeaderSize - SignatureSize;
constexpr int CentralEntryRest = CentralEntrySize - SignatureSize;
// A data descriptor: CRC, compressed and uncompressed size, with or without a signature
// before them.
constexpr int DescriptorFieldsSize = 12;
constexpr int DescriptorSize = DescriptorFieldsSize + SignatureSize;

// General-purpose flag bits (FlagEncrypted, bit 0, is the decoders' own).
constexpr int FlagDescriptor = 8;  // the sizes and the CRC follow the data
static_assert(FlagEncrypted == 1, "bit 0 marks an encrypted entry");
// Bits only the builder reads, when it wraps an archive made elsewhere.
constexpr int FlagStrongEncryption = 0x0040;
constexpr int FlagUtf8 = 0x0800;  // the name and comment are UTF-8
constexpr int FlagMaskedHeaders = 0x2000;

// External attributes (their low byte is the DOS attribute byte when the host is DOS-like).
constexpr uint32_t AttributeReadOnly = 0x01;
constexpr uint32_t AttributeHidden = 0x02;
constexpr uint32_t AttributeSystem = 0x04;
constexpr uint32_t AttributeVolumeLabel = 0x08;
constexpr uint32_t AttributeFolder = 0x10;
constexpr uint32_t AttributeArchive = 0x20;
constexpr uint32_t DosAttributeByte = 0xFF;
// What an extracted file or folder keeps.
constexpr uint32_t AttributesKept = AttributeReadOnly | AttributeHidden | AttributeSystem | AttributeArchive;
static_assert(AttributesKept == 0x27, "read-only, hidden, system and archive");
// The host system in the high byte of versionMadeBy whose attribute bytes are DOS ones.
constexpr int HostMsDos = 0;
constexpr int HostNtfs = 11;
// A Unix host, whose mode stands in the attributes' high 16 bits (only the builder reads it).
constexpr int HostUnix = 3;
// Format versions for versionNeeded and the low byte of versionMadeBy (only the builder
// writes them): 1.0 reads stored entries and the old methods, 2.0 deflate and folders.
constexpr uint16_t FormatVersionBase = 10;
constexpr uint16_t FormatVersionDeflate = 20;

static_assert(sizeof(LocalHeader) == LocalHeaderSize, "local header is 30 bytes on disk");
static_assert(sizeof(CentralEntry) == CentralEntrySize, "central header is 46 bytes on disk");
static_assert(__builtin_offsetof(LocalHeader, crc) == 14, "descriptor fields land at 14");
static_assert(__builtin_offsetof(CentralEntry, externalAttributes) == 38, "attributes at 38");
static_assert(__builtin_offsetof(CentralEntry, localHeaderOffset) == 42, "offset at 42");
static_assert(sizeof(EndRecord) == EndRecordSize, "end record is 22 bytes on disk");
static_assert(__builtin_offsetof(LocalHeader, uncompressedSize) + 4 - __builtin_offsetof(LocalHeader, crc) ==
                  DescriptorFieldsSize,
              "a descriptor's fields are the local header's CRC and sizes");
static_assert(__builtin_offsetof(EndRecord, centralOffset) == 16, "directory offset at 16");
