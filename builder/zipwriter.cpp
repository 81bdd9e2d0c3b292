// Record layout of the archive behind the image: local entries, central directory, end record.
#include "builder/zipwriter.h"

#include <zlib.h>

namespace zipwriter {

namespace {

// A record is records.h's packed struct copied as it lies in memory, which is the order on
// disk on the little-endian hosts the builder runs on, as it is for the extractor.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are copied as they lie in memory");

// The record's bytes, to which its name and the rest are appended. Byte by byte: a block
// copy of the packed struct is what GCC 12 at -O3 takes for an overflow.
template <typename Record>
std::vector<uint8_t> RecordBytes(const Record& record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  std::vector<uint8_t> out;
  out.reserve(sizeof(Record));
  for (size_t i = 0; i < sizeof(Record); i++) out.push_back(bytes[i]);
  return out;
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> LocalRecord(const Entry& entry, uint32_t compressedSize) {
  LocalHeader header{};
  header.signature = StoredSignature(SigLocalFlipped);
  header.versionNeeded = entry.versionNeeded;
  header.flags = entry.flags;
  header.method = entry.method;
  header.time = entry.dosTime;
  header.date = entry.dosDate;
  header.crc = entry.crc;
  header.compressedSize = compressedSize;
  header.uncompressedSize = entry.uncompressedSize;
  header.nameLength = (uint16_t)entry.name.size();
  header.extraLength = (uint16_t)entry.localExtra.size();
  std::vector<uint8_t> out = RecordBytes(header);
  PutText(out, entry.name);
  PutBytes(out, entry.localExtra);
  return out;
}

std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset, uint32_t compressedSize) {
  CentralEntry record{};  // the entry's disk and its internal attributes stay 0
  record.signature = StoredSignature(SigCentralFlipped);
  record.versionMadeBy = entry.versionMadeBy;
  record.versionNeeded = entry.versionNeeded;
  record.flags = entry.flags;
  record.method = entry.method;
  record.time = entry.dosTime;
  record.date = entry.dosDate;
  record.crc = entry.crc;
  record.compressedSize = compressedSize;
  record.uncompressedSize = entry.uncompressedSize;
  record.nameLength = (uint16_t)entry.name.size();
  record.extraLength = (uint16_t)entry.centralExtra.size();
  record.commentLength = (uint16_t)entry.comment.size();
  record.externalAttributes = entry.externalAttributes;
  record.localHeaderOffset = localOffset;
  std::vector<uint8_t> out = RecordBytes(record);
  PutText(out, entry.name);
  PutBytes(out, entry.centralExtra);
  PutBytes(out, entry.comment);
  return out;
}

std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options) {
  ::EndRecord end{};  // both disk numbers stay 0
  end.signature = StoredSignature(SigEndFlipped);
  end.entriesHere = (uint16_t)count;
  end.entriesTotal = (uint16_t)count;
  end.centralSize = centralSize;
  end.centralOffset = centralOffset;
  end.commentLength = (uint16_t)options.archiveComment.size();
  std::vector<uint8_t> out = RecordBytes(end);
  PutBytes(out, options.archiveComment);
  return out;
}

std::vector<uint8_t> Write(const std::vector<uint8_t>& image, const std::vector<Entry>& entries,
                           const Options& options) {
  std::vector<uint8_t> out = image;
  std::vector<uint32_t> offsets;
  for (const Entry& entry : entries) {
    offsets.push_back((uint32_t)out.size());
    PutBytes(out, LocalRecord(entry, (uint32_t)entry.data.size()));
    PutBytes(out, entry.data);
  }
  uint32_t centralOffset = (uint32_t)out.size();
  for (size_t i = 0; i < entries.size(); i++) {
    PutBytes(out, CentralRecord(entries[i], offsets[i], (uint32_t)entries[i].data.size()));
  }
  uint32_t centralSize = (uint32_t)out.size() - centralOffset;
  PutBytes(out, EndRecord((uint32_t)entries.size(), centralSize, centralOffset, options));
  return out;
}

Entry Stored(const std::string& name, const std::vector<uint8_t>& content) {
  Entry entry;
  entry.name = name;
  entry.method = 0;
  entry.versionNeeded = FormatVersionBase;
  entry.crc = Crc32(content.data(), content.size());
  entry.uncompressedSize = (uint32_t)content.size();
  entry.data = content;
  return entry;
}

Entry Folder(const std::string& name, uint32_t attributes) {
  Entry entry;
  entry.name = name.empty() || name.back() == '/' ? name : name + "/";
  entry.versionNeeded = FormatVersionBase;
  entry.externalAttributes = attributes;
  return entry;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib takes at most 4 GiB - 1 bytes per call.
  while (size > 0) {
    uInt n = size > 0x40000000u ? 0x40000000u : (uInt)size;
    crc = (uint32_t)crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return crc;
}

}  // namespace zipwriter
