// A small, careful reader of the central directory, written from the ZIP format description
// and sharing no code with the extractor: it finds the end record from the end of the file,
// reads the central records it points at and the local header each one names, and lists
// the entries. The differential target checks the extractor's runs against it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct ListedEntry {
  std::string name;          // as stored (OEM bytes, "/" separators)
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint32_t localOffset = 0;
  bool localHeaderFound = false;  // a local header signature at localOffset, wholly in the file
  bool IsFolder() const { return !name.empty() && name.back() == '/'; }
  // A DOS volume label: attribute 0x08 from a FAT or NTFS host, no data; nothing to write.
  // A name ending in "/" is a folder first, whatever its attributes say.
  bool IsVolumeLabel() const {
    int host = versionMadeBy >> 8;
    return !IsFolder() && (externalAttributes & 8) && (host == 0 || host == 11) && compressedSize == 0;
  }
  bool IsFile() const { return !IsFolder() && !IsVolumeLabel(); }
};

struct Listing {
  bool accepted = false;
  std::string refusal;  // why the reader refused the archive
  std::vector<ListedEntry> entries;
};

// `data` is the whole program file: offsets in the archive count from its first byte.
Listing ReadZipListing(const uint8_t* data, size_t size);

}  // namespace fuzz
