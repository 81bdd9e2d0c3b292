// Writes ZIP archives behind any program image, every offset absolute from the file's
// first byte. Besides sound archives it writes deliberately malformed ones for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "extract/scan/records.h"

namespace zipwriter {

struct Entry {
  std::string name;                 // stored name bytes (OEM code page), '/' separated; folders end in '/'
  uint16_t method = 0;              // 0 stored, 1 shrunk, 2-5 reduced, 6 imploded, 8 deflated, or any other
  uint16_t flags = 0;               // general purpose bits: 0 encrypted, 1-2 implode options, 3 descriptor, 11 UTF-8
  uint16_t dosTime = 0;             // DOS time
  uint16_t dosDate = 0x0021;        // DOS date (1980-01-01)
  uint32_t crc = 0;                 // CRC-32 of the uncompressed content
  uint32_t uncompressedSize = 0;
  std::vector<uint8_t> data;        // the compressed bytes exactly as stored
  uint32_t externalAttributes = AttributeArchive;
  uint16_t versionMadeBy = FormatVersionDeflate;  // low byte format version, high byte host system (HostMsDos, HostUnix, HostNtfs)
  uint16_t versionNeeded = FormatVersionDeflate;
  std::vector<uint8_t> localExtra, centralExtra, comment;

  // Knobs for malformed archives; defaults give a sound entry.
  int descriptor = 0;               // 0 none; DescriptorFieldsSize or DescriptorSize: a data descriptor of that
                                    // many bytes after the data (the local header then carries zero CRC
                                    // and sizes; sets FlagDescriptor)
  std::string localName;            // when not empty, the local header carries this name instead
  bool omitLocal = false;           // write no local header or data (central record only)
  int64_t centralOffsetOverride = -1;   // local header offset written into the central record
  int64_t centralCompressedOverride = -1, centralUncompressedOverride = -1;
  int64_t localCompressedOverride = -1, localUncompressedOverride = -1;
  uint32_t localSignature = StoredSignature(SigLocalFlipped);
  uint32_t centralSignature = StoredSignature(SigCentralFlipped);
};

struct Options {
  uint32_t endSignature = StoredSignature(SigEndFlipped);
  bool omitEnd = false;                    // no end of central directory record
  std::vector<uint8_t> betweenEntries;     // bytes written between local entries (e.g. a stray record)
  std::vector<uint8_t> beforeCentral;      // bytes written after the last local entry, before the central directory
  std::vector<uint8_t> afterEnd;           // bytes after the end record (e.g. a signature or junk)
  std::vector<uint8_t> archiveComment;
  int64_t recordCountOverride = -1;        // entry count written into the end record
  int64_t centralOffsetOverride = -1;      // central directory offset written into the end record
};

// Returns image followed by the archive.
std::vector<uint8_t> Write(const std::vector<uint8_t>& image, const std::vector<Entry>& entries,
                           const Options& options = {});

// Convenience: a stored entry with its CRC and sizes filled in.
Entry Stored(const std::string& name, const std::vector<uint8_t>& content);
// Convenience: a folder entry ("name/").
Entry Folder(const std::string& name, uint32_t attributes = AttributeFolder);

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// The single records Write is made of, for writers that stream large archives to a file.
// LocalRecord is the local header with its name and extra field (the data follows it);
// DescriptorRecord is empty unless entry.descriptor asks for one.
std::vector<uint8_t> LocalRecord(const Entry& entry);
std::vector<uint8_t> DescriptorRecord(const Entry& entry);
std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset);
std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options = {});

}  // namespace zipwriter
