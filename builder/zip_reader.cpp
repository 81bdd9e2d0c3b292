// End record search, Zip64 detection, central directory parsing, local headers.
#include "builder/zip_reader.h"

#include <algorithm>
#include <cstring>

#include "builder/cp850.h"
#include "builder/failure.h"
#include "builder/zipwriter.h"
#include "extract/scan/records.h"

namespace zipreader {

namespace {

// The Zip64 end locator lies right before the end record, the Zip64 end record (without an
// extensible data sector, which no writer we know adds) right before the locator.
constexpr uint64_t Zip64LocatorSize = 20;
constexpr uint64_t Zip64EndSize = 56;
constexpr uint32_t SigZip64EndFlipped = 0x06064B51;
// The end record and its longest comment.
constexpr uint64_t EndSearch = EndRecordSize + 0xFFFF;

uint16_t U16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t U32(const uint8_t* b) { return U16(b) | (uint32_t)U16(b + 2) << 16; }
uint64_t U64(const uint8_t* b) { return U32(b) | (uint64_t)U32(b + 4) << 32; }

// A record as records.h lays it out, from bytes that hold all of it: copied as it lies,
// which is the order in the file on the little-endian hosts the builder runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read as they lie in the file");
template <typename Record>
Record RecordAt(const uint8_t* bytes) {
  Record record;
  memcpy(&record, bytes, sizeof(Record));
  return record;
}

// The Zip64 block of an extra field: its data and size, or null.
const uint8_t* Zip64Field(const std::vector<uint8_t>& extra, size_t& size) {
  for (size_t i = 0; i + ExtraBlockHeaderSize <= extra.size();) {
    uint16_t tag = U16(&extra[i]);
    size = U16(&extra[i + 2]);
    if (i + ExtraBlockHeaderSize + size > extra.size()) return nullptr;
    if (tag == Zip64Block) return &extra[i + ExtraBlockHeaderSize];
    i += ExtraBlockHeaderSize + size;
  }
  return nullptr;
}

bool HasZip64Extra(const std::vector<uint8_t>& extra) {
  size_t size = 0;
  return Zip64Field(extra, size) != nullptr;
}

// The values of a central record whose 32-bit fields hold Zip64's marker, from its Zip64
// field, in the order the format gives them; each must be there. Where one fits 32 bits it
// takes the field's place; where it does not, the entry needs Zip64. False: a marker
// without its value.
bool TakeZip64Values(Entry& e) {
  size_t size = 0;
  const uint8_t* field = Zip64Field(e.extra, size);
  size_t at = 0;
  auto take = [&](uint32_t& value) {
    if (value != 0xFFFFFFFFu) return true;
    if (!field || at + 8 > size) return false;
    uint64_t wide = U64(field + at);
    at += 8;
    if (wide >= 0xFFFFFFFFu) e.needsZip64 = true;
    else value = (uint32_t)wide;
    return true;
  };
  return take(e.uncompressedSize) && take(e.compressedSize) && take(e.storedOffset);
}

struct Zip64End {
  uint64_t entriesHere, entriesTotal, centralSize, centralOffset;
  uint32_t disk, centralDisk;
};

// The Zip64 end record the locator before `endOffset` names, or nullopt when there is no
// locator. Throws Failure when the records do not lie as the format and every writer lay
// them: the locator right behind the Zip64 end record, on one disk.
std::optional<Zip64End> ReadZip64End(const InputFile& file, uint64_t endOffset) {
  if (endOffset < Zip64LocatorSize) return std::nullopt;
  std::vector<uint8_t> locator = file.ReadAt(endOffset - Zip64LocatorSize, Zip64LocatorSize);
  if (!SignatureIs(U32(locator.data()), SigZip64LocatorFlipped)) return std::nullopt;
  uint64_t stated = U64(&locator[8]);
  uint64_t expected = endOffset - Zip64LocatorSize;
  if (U32(&locator[4]) != 0 || U32(&locator[16]) > 1) throw Failure(file.Path(), "spans several disks");
  if (expected < Zip64EndSize || stated != expected - Zip64EndSize) {
    throw Failure(file.Path(), "its Zip64 locator names offset " + std::to_string(stated) + ", not the Zip64 end record right before it" +
                                   ": tools would not agree on the archive");
  }
  std::vector<uint8_t> record = file.ReadAt(stated, Zip64EndSize);
  if (!SignatureIs(U32(record.data()), SigZip64EndFlipped) || U64(&record[4]) != Zip64EndSize - 12) {
    throw Failure(file.Path(), "no Zip64 end record where its locator says, at offset " + std::to_string(stated));
  }
  Zip64End end;
  end.disk = U32(&record[16]);
  end.centralDisk = U32(&record[20]);
  end.entriesHere = U64(&record[24]);
  end.entriesTotal = U64(&record[32]);
  end.centralSize = U64(&record[40]);
  end.centralOffset = U64(&record[48]);
  return end;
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
  uint64_t entries = count;
  if (std::optional<Zip64End> wide = ReadZip64End(file, archive.endOffset)) {
    archive.zip64 = archive.zip64End = true;
    // Each field of the plain record holds its marker or the Zip64 record's value: else the
    // tools that do not read Zip64 find another directory than those that do.
    auto agrees = [](uint64_t plain, uint64_t marker, uint64_t value) { return plain == marker || plain == value; };
    if (!agrees(count, 0xFFFF, wide->entriesTotal) || !agrees(end.entriesHere, 0xFFFF, wide->entriesHere) ||
        !agrees(centralSize, 0xFFFFFFFFu, wide->centralSize) || !agrees(centralStated, 0xFFFFFFFFu, wide->centralOffset) ||
        !agrees(end.diskNumber, 0xFFFF, wide->disk) || !agrees(end.centralDisk, 0xFFFF, wide->centralDisk)) {
      throw Failure(file.Path(), "its end record and its Zip64 end record state different directories: tools would not "
                                 "agree on the archive");
    }
    archive.multiDisk = wide->disk != 0 || wide->centralDisk != 0 || wide->entriesHere != wide->entriesTotal;
    uint64_t zip64EndOffset = archive.endOffset - Zip64LocatorSize - Zip64EndSize;
    // Without a prefix the writer did not count: the directory right before the Zip64 end record.
    if (wide->centralSize > zip64EndOffset || wide->centralOffset != zip64EndOffset - wide->centralSize) {
      throw Failure(file.Path(), "its Zip64 end record states a directory at offset " + std::to_string(wide->centralOffset) +
                                     " that does not end where the record begins");
    }
    // A directory larger than 4 GiB would be read, but only to be refused: one record each
    // takes 46 bytes, so the count is bounded by the size.
    if (wide->entriesTotal > wide->centralSize / CentralEntrySize) {
      throw Failure(file.Path(), "its Zip64 end record states " + std::to_string(wide->entriesTotal) +
                                     " entries, more than its directory holds");
    }
    entries = wide->entriesTotal;
    archive.centralOffset = wide->centralOffset;
    archive.shift = 0;
  } else {
    if (count == 0xFFFF || centralSize == 0xFFFFFFFFu || centralStated == 0xFFFFFFFFu) {
      throw Failure(file.Path(), "its end record holds Zip64 markers but no Zip64 end record is there");
    }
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
  }
  uint64_t centralEnd = archive.zip64End ? archive.endOffset - Zip64LocatorSize - Zip64EndSize : archive.endOffset;
  std::vector<uint8_t> central = file.ReadAt(archive.centralOffset, (size_t)(centralEnd - archive.centralOffset));
  size_t at = 0;
  archive.firstLocal = archive.centralOffset;
  for (uint64_t n = 0; n < entries; n++) {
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
    if (e.zip64 && !TakeZip64Values(e)) {
      throw Failure(file.Path(), "the central directory is damaged at entry " + std::to_string(n + 1) +
                                     ": a Zip64 marker without its value");
    }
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
  local.method = header.method;
  local.crc = header.crc;
  local.compressedSize = header.compressedSize;
  local.uncompressedSize = header.uncompressedSize;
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
