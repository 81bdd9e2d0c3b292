// End record search, Zip64 detection, central directory parsing, local headers.
#include "builder/zip_reader.h"

#include <algorithm>
#include <cstring>

#include "builder/cp850.h"
#include "builder/failure.h"
#include "builder/zipwriter.h"
#include "extract/records.h"

namespace zipreader {

namespace {

// The Zip64 end locator lies right before the end record.
constexpr uint64_t Zip64LocatorSize = 20;
// The end record and its longest comment.
constexpr uint64_t EndSearch = EndRecordSize + 0xFFFF;

uint16_t U16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t U32(const uint8_t* b) { return U16(b) | (uint32_t)U16(b + 2) << 16; }

// A record as records.h lays it out, from bytes that hold all of it: copied as it lies,
// which is the order in the file on the little-endian hosts the builder runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read as they lie in the file");
template <typename Record>
Record RecordAt(const uint8_t* bytes) {
  Record record;
  memcpy(&record, bytes, sizeof(Record));
  return record;
}

bool HasZip64Extra(const std::vector<uint8_t>& extra) {
  for (size_t i = 0; i + ExtraBlockHeaderSize <= extra.size();) {
    uint16_t tag = U16(&extra[i]), size = U16(&extra[i + 2]);
    if (tag == Zip64Block) return true;
    i += ExtraBlockHeaderSize + size;
  }
  return false;
}

// The end record as the general archivers find it, and the extractor with them: the last end
// signature within reach of a maximal comment from the end of the whole file (a signed file's
// certificate table included). A record that another end signature overlaps, or that the
// file cuts short, would be read one way by some tools and another by others: refused.
uint64_t FindEnd(const InputFile& file) {
  uint64_t size = file.Size();
  if (size < EndRecordSize) throw Failure(file.Path(), "too short to hold an archive");
  uint64_t start = size > EndSearch ? size - EndSearch : 0;
  std::vector<uint8_t> tail = file.ReadAt(start, (size_t)(size - start));
  size_t last = tail.size();
  for (size_t i = tail.size() - SignatureSize + 1; i-- > 0;) {
    if (SignatureIs(U32(&tail[i]), SigEndFlipped)) {
      last = i;
      break;
    }
  }
  if (last == tail.size()) throw Failure(file.Path(), "no ZIP end record: not an archive, or one cut short");
  for (size_t i = last >= EndRecordSize ? last - EndRecordSize + 1 : 0; i < last; i++) {
    if (SignatureIs(U32(&tail[i]), SigEndFlipped)) {
      throw Failure(file.Path(), "two end records overlap at offsets " + std::to_string(start + i) + " and " +
                                     std::to_string(start + last) + ": tools would not agree on the archive");
    }
  }
  if (last + EndRecordSize > tail.size()) {
    throw Failure(file.Path(), "the last end record, at offset " + std::to_string(start + last) + ", is cut short");
  }
  EndRecord record = RecordAt<EndRecord>(&tail[last]);
  if (last + EndRecordSize + record.commentLength > tail.size()) {
    throw Failure(file.Path(), "the comment of the last end record, at offset " + std::to_string(start + last) +
                                   ", runs past the end of the file");
  }
  return start + last;
}

}  // namespace

Archive Read(const InputFile& file) {
  Archive archive;
  archive.fileSize = file.Size();
  archive.endOffset = FindEnd(file);
  EndRecord end = RecordAt<EndRecord>(file.ReadAt(archive.endOffset, EndRecordSize).data());
  uint16_t count = end.entriesTotal;
  uint32_t centralSize = end.centralSize, centralStated = end.centralOffset;
  archive.comment = file.ReadAt(archive.endOffset + EndRecordSize, end.commentLength);
  archive.multiDisk = end.diskNumber != 0 || end.centralDisk != 0 || end.entriesHere != count;
  if (archive.endOffset >= Zip64LocatorSize &&
      SignatureIs(U32(file.ReadAt(archive.endOffset - Zip64LocatorSize, SignatureSize).data()), SigZip64LocatorFlipped)) {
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
      SignatureIs(U32(file.ReadAt(centralStated, SignatureSize).data()), SigCentralFlipped)) {
    archive.centralOffset = centralStated;
    archive.shift = 0;
  }
  std::vector<uint8_t> central = file.ReadAt(archive.centralOffset, (size_t)(archive.endOffset - archive.centralOffset));
  size_t at = 0;
  archive.firstLocal = archive.centralOffset;
  for (uint32_t n = 0; n < count; n++) {
    if (at + CentralEntrySize > central.size() || !SignatureIs(U32(&central[at]), SigCentralFlipped)) {
      throw Failure(file.Path(), "the central directory is damaged at entry " + std::to_string(n + 1));
    }
    CentralEntry c = RecordAt<CentralEntry>(&central[at]);
    Entry e;
    e.versionMadeBy = c.versionMadeBy;
    e.versionNeeded = c.versionNeeded;
    e.flags = c.flags;
    e.method = c.method;
    e.time = c.time;
    e.date = c.date;
    e.crc = c.crc;
    e.compressedSize = c.compressedSize;
    e.uncompressedSize = c.uncompressedSize;
    size_t nameLength = c.nameLength, extraLength = c.extraLength, commentLength = c.commentLength;
    e.diskStart = c.diskStart;
    e.internalAttributes = c.internalAttributes;
    e.externalAttributes = c.externalAttributes;
    e.storedOffset = c.localHeaderOffset;
    if (at + CentralEntrySize + nameLength + extraLength + commentLength > central.size()) {
      throw Failure(file.Path(), "the central directory is damaged at entry " + std::to_string(n + 1));
    }
    const uint8_t* name = &central[at] + CentralEntrySize;
    const uint8_t* extra = name + nameLength;
    const uint8_t* comment = extra + extraLength;
    e.name.assign(reinterpret_cast<const char*>(name), nameLength);
    e.extra.assign(extra, extra + extraLength);
    e.comment.assign(comment, comment + commentLength);
    e.zip64 = e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu ||
              e.storedOffset == 0xFFFFFFFFu || HasZip64Extra(e.extra);
    if (e.zip64) archive.zip64 = true;
    if (e.diskStart != 0) archive.multiDisk = true;
    e.localOffset = (uint64_t)((int64_t)e.storedOffset + archive.shift);
    archive.firstLocal = std::min(archive.firstLocal, e.localOffset);
    archive.entries.push_back(std::move(e));
    at += CentralEntrySize + nameLength + extraLength + commentLength;
  }
  return archive;
}

bool Entry::IsVolumeLabel() const {
  int host = versionMadeBy >> 8;
  return (externalAttributes & AttributeVolumeLabel) && (host == HostMsDos || host == HostNtfs) && compressedSize == 0;
}

std::optional<std::string> Entry::Utf8Name() const {
  if (flags & FlagUtf8) return name;
  bool ascii = true;
  for (unsigned char c : name) ascii = ascii && c < 0x80;
  if (!ascii && (versionMadeBy >> 8) == HostUnix && cp850::IsUtf8(name)) return name;
  return std::nullopt;
}

std::optional<std::string> Entry::UnicodePath() const {
  for (size_t i = 0; i + ExtraBlockHeaderSize <= extra.size();) {
    uint16_t tag = U16(&extra[i]), size = U16(&extra[i + 2]);
    size_t data = i + ExtraBlockHeaderSize, next = data + size;
    if (next > extra.size()) break;
    // Version 1, the CRC-32 of the stored name, the name in UTF-8.
    if (tag == UnicodePathBlock && size >= 5 && extra[data] == 1 &&
        U32(&extra[data + 1]) == zipwriter::Crc32(reinterpret_cast<const uint8_t*>(name.data()), name.size())) {
      std::string unicode(extra.begin() + (long)data + 5, extra.begin() + (long)next);
      if (cp850::IsUtf8(unicode)) return unicode;
    }
    i = next;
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
  if (entry.localOffset + LocalHeaderSize > file.Size()) {
    throw Failure(shown, "the local header lies beyond the end of the file");
  }
  LocalHeader header = RecordAt<LocalHeader>(file.ReadAt(entry.localOffset, LocalHeaderSize).data());
  if (!SignatureIs(header.signature, SigLocalFlipped)) throw Failure(shown, "no local header where the central directory says");
  Local local;
  local.flags = header.flags;
  local.nameLength = header.nameLength;
  local.extraLength = header.extraLength;
  uint64_t rest = entry.localOffset + LocalHeaderSize;
  local.dataOffset = rest + local.nameLength + local.extraLength;
  if (local.dataOffset + entry.compressedSize > file.Size()) {
    throw Failure(shown, "the compressed data runs past the end of the file");
  }
  std::vector<uint8_t> nameAndExtra = file.ReadAt(rest, local.nameLength + local.extraLength);
  local.name.assign(nameAndExtra.begin(), nameAndExtra.begin() + local.nameLength);
  local.extra.assign(nameAndExtra.begin() + local.nameLength, nameAndExtra.end());
  return local;
}

}  // namespace zipreader
