// The forging writer: ZIP archives as the product's writer makes them, with knobs that
// break them on purpose. Every knob's default gives the sound record, so an entry with
// no knob set is written byte for byte as zipwriter writes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/zipwriter.h"

namespace forged {

struct Entry : zipwriter::Entry {
  Entry() = default;
  Entry(zipwriter::Entry plain) : zipwriter::Entry(std::move(plain)) {}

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

struct Options : zipwriter::Options {
  uint32_t endSignature = StoredSignature(SigEndFlipped);
  bool omitEnd = false;                    // no end of central directory record
  std::vector<uint8_t> betweenEntries;     // bytes written between local entries (e.g. a stray record)
  std::vector<uint8_t> beforeCentral;      // bytes written after the last local entry, before the central directory
  std::vector<uint8_t> afterEnd;           // bytes after the end record (e.g. a signature or junk)
  int64_t recordCountOverride = -1;        // entry count written into the end record
  int64_t centralOffsetOverride = -1;      // central directory offset written into the end record
};

// Returns image followed by the archive.
std::vector<uint8_t> Write(const std::vector<uint8_t>& image, const std::vector<Entry>& entries,
                           const Options& options = {});

inline Entry Stored(const std::string& name, const std::vector<uint8_t>& content) {
  return zipwriter::Stored(name, content);
}
inline Entry Folder(const std::string& name, uint32_t attributes = AttributeFolder) {
  return zipwriter::Folder(name, attributes);
}
using zipwriter::Crc32;

// The single records Write is made of, each with its knobs applied. DescriptorRecord is
// empty unless entry.descriptor asks for one.
std::vector<uint8_t> LocalRecord(const Entry& entry);
std::vector<uint8_t> DescriptorRecord(const Entry& entry);
std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset);
std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options = {});

}  // namespace forged
