// A small, careful reader of the central directory, written from the ZIP format description
// and sharing no code with the extractor: what unzip, Python's zipfile, bsdtar and 7-Zip
// list in a file. It finds the end record from the end of the whole file (across a signed
// file's certificate table), refuses every layout on which those tools could list different
// entries (a second end signature, a Zip64 record they would follow, a directory that does
// not reach the end record), reads the central records and the local header each one names,
// and gives every entry the name the tools show. The differential target checks the
// extractor's runs against it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Where an entry's shown name comes from.
enum class NameSource {
  Oem,               // the name bytes in code page 850
  Utf8Flag,          // bit 11 of the flags: the name bytes are UTF-8
  UnicodePathField,  // Info-ZIP's Unicode path field (0x7075) in the central record's extra
};

// The local header as it stands at the central record's offset.
struct LocalFields {
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  std::string name;  // bytes as stored
};

struct ListedEntry {
  std::string name;          // as stored in the central record (bytes, "/" separators)
  std::string shownName;     // in UTF-8, as unzip shows it; see nameSource
  NameSource nameSource = NameSource::Oem;
  bool shownNameValid = true;  // false: the UTF-8 bytes it comes from are not well-formed
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint32_t localOffset = 0;
  bool localHeaderFound = false;  // a local header signature at localOffset, wholly in the file
  LocalFields local;              // read when found
  uint64_t dataOffset = 0;        // where the entry's data begins behind its local header, when found
  // The local header names the same bytes, method and flags, and (no data descriptor) the
  // same CRC and sizes as the central record: both roads into the archive lead to one entry.
  bool localAgrees = false;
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
  uint64_t endRecord = 0;  // where the end record lies, when accepted
};

// `data` is the whole program file: offsets in the archive count from its first byte.
Listing ReadZipListing(const uint8_t* data, size_t size);

// Code page 850 to UTF-8, as unzip shows a name without the UTF-8 flag.
std::string Cp850ToUtf8(const std::string& bytes);
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(const std::string& text);

}  // namespace fuzz
