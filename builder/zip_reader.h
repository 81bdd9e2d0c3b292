// Reading an existing archive from its end record, as general archivers do: for wrapping a
// .zip made by any tool, and for --list and --test.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/input_file.h"

namespace zipreader {

// Blocks of an extra field: a tag and the size of what follows, then the block's data.
constexpr size_t ExtraBlockHeaderSize = 4;
constexpr uint16_t Zip64Block = 0x0001;
constexpr uint16_t UnicodePathBlock = 0x7075;  // Info-ZIP's name in UTF-8

struct Entry {
  uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  uint16_t diskStart = 0, internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t storedOffset = 0;   // local header offset as the central record states it (the
                               // Zip64 field's where the record holds the marker and it fits)
  uint64_t localOffset = 0;    // where the local header lies in the file
  std::string name;            // bytes as stored
  std::vector<uint8_t> extra, comment;
  bool zip64 = false;          // saturated fields or a Zip64 extra field
  // A size or offset of 4 GiB or more, which only Zip64 can state: the 32-bit fields above
  // then hold the marker.
  bool needsZip64 = false;

  bool IsFolder() const { return !name.empty() && name.back() == '/'; }
  // A DOS volume label, which the extractor leaves alone: the attribute bit from a DOS-like
  // host on an entry without data.
  bool IsVolumeLabel() const;
  // The name bytes when they are UTF-8 by the archive's word: the UTF-8 flag, or a name
  // from a Unix host that is well-formed UTF-8 (Info-ZIP's zip writes those unflagged).
  // nullopt: the name is in an OEM code page.
  std::optional<std::string> Utf8Name() const;
  // The name in UTF-8 from an Info-ZIP Unicode path field that matches the stored name.
  std::optional<std::string> UnicodePath() const;
  // The name for a terminal: Utf8Name, else UnicodePath, else the name read as code page 850.
  std::string Shown() const;
};

struct Archive {
  uint64_t fileSize = 0;
  uint64_t endOffset = 0;       // the end record
  uint64_t centralOffset = 0;   // the central directory as found
  int64_t shift = 0;            // found minus stated positions: a prefix the writer did not count
  bool zip64 = false;           // Zip64 end records or saturated fields
  // Read through the Zip64 end record: the count, size and offset of the directory from it,
  // the sizes and offsets of the entries from their Zip64 fields.
  bool zip64End = false;
  bool multiDisk = false;
  std::vector<uint8_t> comment;
  std::vector<Entry> entries;
  uint64_t firstLocal = 0;      // lowest local header offset: the size of what precedes the archive

  // Where the archive begins: its first local header, or the end record of an empty one.
  uint64_t Start() const { return entries.empty() ? endOffset : firstLocal; }
};

// Throws Failure naming the file when no end record or a damaged central directory is found,
// and when a Zip64 end record says other than the plain one or than what it points at, so
// that tools that read Zip64 and tools that do not would see different archives.
Archive Read(const InputFile& file);

struct Local {
  uint16_t flags = 0, method = 0, nameLength = 0, extraLength = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  std::string name;
  std::vector<uint8_t> extra;
  uint64_t dataOffset = 0;
};

// The local header of an entry; throws Failure naming the entry when it is not there.
Local ReadLocal(const InputFile& file, const Entry& entry);

}  // namespace zipreader
