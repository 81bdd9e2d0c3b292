// End record search, Zip64 detection, central directory parsing, local headers.
#include "builder/zip_reader.h"

#include <algorithm>

#include "builder/cp850.h"
#include "builder/failure.h"
#include "builder/zipwriter.h"

namespace zipreader {

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
// The end record (22 bytes), its longest comment, and room for a certificate table that a
// signing tool appends behind it.
constexpr uint64_t EndSearch = 22 + 0xFFFF + 0x10000;

uint16_t U16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t U32(const uint8_t* b) { return U16(b) | (uint32_t)U16(b + 2) << 16; }

bool HasZip64Extra(const std::vector<uint8_t>& extra) {
  for (size_t i = 0; i + 4 <= extra.size();) {
    uint16_t tag = U16(&extra[i]), size = U16(&extra[i + 2]);
    if (tag == 0x0001) return true;
    i += 4 + size;
  }
  return false;
}

// The end record: the last one whose comment ends the file exactly, else (bytes follow it,
// such as a certificate table) the last one whose comment fits.
uint64_t FindEnd(const InputFile& file) {
  uint64_t size = file.Size();
  if (size < 22) throw Failure(file.Path(), "too short to hold an archive");
  uint64_t start = size > EndSearch ? size - EndSearch : 0;
  std::vector<uint8_t> tail = file.ReadAt(start, (size_t)(size - start));
  int64_t fitting = -1;
  for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (U32(&tail[i]) != EndSignature) continue;
    uint64_t end = i + 22 + U16(&tail[i + 20]);
    if (end == tail.size()) return start + i;
    if (end <= tail.size() && fitting < 0) fitting = (int64_t)i;
  }
  if (fitting < 0) throw Failure(file.Path(), "no ZIP end record: not an archive, or one cut short");
  return start + (uint64_t)fitting;
}

}  // namespace

Archive Read(const InputFile& file) {
  Archive archive;
  archive.fileSize = file.Size();
  archive.endOffset = FindEnd(file);
  std::vector<uint8_t> end = file.ReadAt(archive.endOffset, 22);
  uint16_t disk = U16(&end[4]), centralDisk = U16(&end[6]);
  uint16_t countHere = U16(&end[8]), count = U16(&end[10]);
  uint32_t centralSize = U32(&end[12]), centralStated = U32(&end[16]);
  archive.comment = file.ReadAt(archive.endOffset + 22, U16(&end[20]));
  archive.multiDisk = disk != 0 || centralDisk != 0 || countHere != count;
  if (archive.endOffset >= 20 && U32(file.ReadAt(archive.endOffset - 20, 4).data()) == Zip64LocatorSignature) {
    archive.zip64 = true;
  }
  if (count == 0xFFFF || centralSize == 0xFFFFFFFFu || centralStated == 0xFFFFFFFFu) archive.zip64 = true;
  if (archive.zip64) return archive;  // its real directory is elsewhere; callers refuse it
  if (centralSize > archive.endOffset) throw Failure(file.Path(), "the central directory is larger than the file before it");
  // Where the directory really is: right before the end record. A writer that did not count a
  // prefix states offsets that are short by its length.
  archive.centralOffset = archive.endOffset - centralSize;
  archive.shift = (int64_t)archive.centralOffset - (int64_t)centralStated;
  if (centralStated + (uint64_t)centralSize <= archive.endOffset &&
      U32(file.ReadAt(centralStated, 4).data()) == CentralSignature) {
    archive.centralOffset = centralStated;
    archive.shift = 0;
  }
  std::vector<uint8_t> central = file.ReadAt(archive.centralOffset, (size_t)(archive.endOffset - archive.centralOffset));
  size_t at = 0;
  archive.firstLocal = archive.centralOffset;
  for (uint32_t n = 0; n < count; n++) {
    if (at + 46 > central.size() || U32(&central[at]) != CentralSignature) {
      throw Failure(file.Path(), "the central directory is damaged at entry " + std::to_string(n + 1));
    }
    const uint8_t* r = &central[at];
    Entry e;
    e.versionMadeBy = U16(r + 4);
    e.versionNeeded = U16(r + 6);
    e.flags = U16(r + 8);
    e.method = U16(r + 10);
    e.time = U16(r + 12);
    e.date = U16(r + 14);
    e.crc = U32(r + 16);
    e.compressedSize = U32(r + 20);
    e.uncompressedSize = U32(r + 24);
    size_t nameLength = U16(r + 28), extraLength = U16(r + 30), commentLength = U16(r + 32);
    e.diskStart = U16(r + 34);
    e.internalAttributes = U16(r + 36);
    e.externalAttributes = U32(r + 38);
    e.storedOffset = U32(r + 42);
    if (at + 46 + nameLength + extraLength + commentLength > central.size()) {
      throw Failure(file.Path(), "the central directory is damaged at entry " + std::to_string(n + 1));
    }
    e.name.assign(reinterpret_cast<const char*>(r + 46), nameLength);
    e.extra.assign(r + 46 + nameLength, r + 46 + nameLength + extraLength);
    e.comment.assign(r + 46 + nameLength + extraLength, r + 46 + nameLength + extraLength + commentLength);
    e.zip64 = e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu ||
              e.storedOffset == 0xFFFFFFFFu || HasZip64Extra(e.extra);
    if (e.zip64) archive.zip64 = true;
    if (e.diskStart != 0) archive.multiDisk = true;
    e.localOffset = (uint64_t)((int64_t)e.storedOffset + archive.shift);
    archive.firstLocal = std::min(archive.firstLocal, e.localOffset);
    archive.entries.push_back(std::move(e));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return archive;
}

std::optional<std::string> Entry::Utf8Name() const {
  if (flags & 0x0800) return name;
  bool ascii = true;
  for (unsigned char c : name) ascii = ascii && c < 0x80;
  if (!ascii && (versionMadeBy >> 8) == 3 && cp850::IsUtf8(name)) return name;
  return std::nullopt;
}

std::optional<std::string> Entry::UnicodePath() const {
  for (size_t i = 0; i + 4 <= extra.size();) {
    uint16_t tag = U16(&extra[i]), size = U16(&extra[i + 2]);
    if (i + 4 + size > extra.size()) break;
    // Version 1, the CRC-32 of the stored name, the name in UTF-8.
    if (tag == 0x7075 && size >= 5 && extra[i + 4] == 1 &&
        U32(&extra[i + 5]) == zipwriter::Crc32(reinterpret_cast<const uint8_t*>(name.data()), name.size())) {
      std::string unicode(extra.begin() + (long)i + 9, extra.begin() + (long)i + 4 + size);
      if (cp850::IsUtf8(unicode)) return unicode;
    }
    i += 4 + size;
  }
  return std::nullopt;
}

std::string Entry::Shown() const {
  if (std::optional<std::string> utf8 = Utf8Name()) return *utf8;
  if (std::optional<std::string> unicode = UnicodePath()) return *unicode;
  return cp850::ToUtf8(name);
}

Local ReadLocal(const InputFile& file, const Entry& entry) {
  std::string shown = file.Path() + ": " + entry.Shown();
  if (entry.localOffset + 30 > file.Size()) throw Failure(shown, "the local header lies beyond the end of the file");
  std::vector<uint8_t> header = file.ReadAt(entry.localOffset, 30);
  if (U32(header.data()) != LocalSignature) throw Failure(shown, "no local header where the central directory says");
  Local local;
  local.flags = U16(&header[6]);
  local.nameLength = U16(&header[26]);
  local.extraLength = U16(&header[28]);
  local.dataOffset = entry.localOffset + 30 + local.nameLength + local.extraLength;
  if (local.dataOffset + entry.compressedSize > file.Size()) {
    throw Failure(shown, "the compressed data runs past the end of the file");
  }
  std::vector<uint8_t> rest = file.ReadAt(entry.localOffset + 30, local.nameLength + local.extraLength);
  local.name.assign(rest.begin(), rest.begin() + local.nameLength);
  local.extra.assign(rest.begin() + local.nameLength, rest.end());
  return local;
}

}  // namespace zipreader
