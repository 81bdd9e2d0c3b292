// Writes ZIP archives behind any program image, every offset absolute from the file's
// first byte. The tests' forging writer (tests/support/forged_zip.h) builds its malformed
// archives on these records.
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
};

struct Options {
  std::vector<uint8_t> archiveComment;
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
// LocalRecord is the local header with its name and extra field (the data follows it).
// compressedSize is the size of the data that follows: entry.data.size() when the entry
// holds its data, the streamed size when it does not.
std::vector<uint8_t> LocalRecord(const Entry& entry, uint32_t compressedSize);
std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset, uint32_t compressedSize);
std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options = {});

}  // namespace zipwriter
