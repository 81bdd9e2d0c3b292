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

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(value >> shift));
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

uint32_t Chosen(int64_t override, uint64_t value) {
  return (uint32_t)(override >= 0 ? (uint64_t)override : value);
}

uint16_t FlagsOf(const Entry& entry) {
  return entry.descriptor ? (uint16_t)(entry.flags | FlagDescriptor) : entry.flags;
}

}  // namespace

std::vector<uint8_t> LocalRecord(const Entry& entry) {
  const std::string& name = entry.localName.empty() ? entry.name : entry.localName;
  // With a descriptor the sizes and CRC follow the data; the header holds zeros.
  bool deferred = entry.descriptor != 0;
  LocalHeader header{};
  header.signature = entry.localSignature;
  header.versionNeeded = entry.versionNeeded;
  header.flags = FlagsOf(entry);
  header.method = entry.method;
  header.time = entry.dosTime;
  header.date = entry.dosDate;
  header.crc = deferred ? 0 : entry.crc;
  header.compressedSize = Chosen(entry.localCompressedOverride, deferred ? 0 : entry.data.size());
  header.uncompressedSize = Chosen(entry.localUncompressedOverride, deferred ? 0 : entry.uncompressedSize);
  header.nameLength = (uint16_t)name.size();
  header.extraLength = (uint16_t)entry.localExtra.size();
  std::vector<uint8_t> out = RecordBytes(header);
  PutText(out, name);
  PutBytes(out, entry.localExtra);
  return out;
}

std::vector<uint8_t> DescriptorRecord(const Entry& entry) {
  std::vector<uint8_t> out;
  if (entry.descriptor == 0) return out;
  if (entry.descriptor == DescriptorSize) Put32(out, StoredSignature(SigDescriptorFlipped));
  // The fields in the local header's order.
  Put32(out, entry.crc);
  Put32(out, (uint32_t)entry.data.size());
  Put32(out, entry.uncompressedSize);
  return out;
}

std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset) {
  CentralEntry record{};  // the entry's disk and its internal attributes stay 0
  record.signature = entry.centralSignature;
  record.versionMadeBy = entry.versionMadeBy;
  record.versionNeeded = entry.versionNeeded;
  record.flags = FlagsOf(entry);
  record.method = entry.method;
  record.time = entry.dosTime;
  record.date = entry.dosDate;
  record.crc = entry.crc;
  record.compressedSize = Chosen(entry.centralCompressedOverride, entry.data.size());
  record.uncompressedSize = Chosen(entry.centralUncompressedOverride, entry.uncompressedSize);
  record.nameLength = (uint16_t)entry.name.size();
  record.extraLength = (uint16_t)entry.centralExtra.size();
  record.commentLength = (uint16_t)entry.comment.size();
  record.externalAttributes = entry.externalAttributes;
  record.localHeaderOffset = Chosen(entry.centralOffsetOverride, localOffset);
  std::vector<uint8_t> out = RecordBytes(record);
  PutText(out, entry.name);
  PutBytes(out, entry.centralExtra);
  PutBytes(out, entry.comment);
  return out;
}

std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options) {
  uint32_t records = Chosen(options.recordCountOverride, count);
  ::EndRecord end{};  // both disk numbers stay 0
  end.signature = options.endSignature;
  end.entriesHere = (uint16_t)records;
  end.entriesTotal = (uint16_t)records;
  end.centralSize = centralSize;
  end.centralOffset = Chosen(options.centralOffsetOverride, centralOffset);
  end.commentLength = (uint16_t)options.archiveComment.size();
  std::vector<uint8_t> out = RecordBytes(end);
  PutBytes(out, options.archiveComment);
  return out;
}

std::vector<uint8_t> Write(const std::vector<uint8_t>& image, const std::vector<Entry>& entries,
                           const Options& options) {
  std::vector<uint8_t> out = image;
  std::vector<uint32_t> offsets;
  bool first = true;
  for (const Entry& entry : entries) {
    offsets.push_back((uint32_t)out.size());
    if (entry.omitLocal) continue;
    if (!first) PutBytes(out, options.betweenEntries);
    first = false;
    offsets.back() = (uint32_t)out.size();
    PutBytes(out, LocalRecord(entry));
    PutBytes(out, entry.data);
    PutBytes(out, DescriptorRecord(entry));
  }
  PutBytes(out, options.beforeCentral);
  uint32_t centralOffset = (uint32_t)out.size();
  for (size_t i = 0; i < entries.size(); i++) PutBytes(out, CentralRecord(entries[i], offsets[i]));
  uint32_t centralSize = (uint32_t)out.size() - centralOffset;
  if (!options.omitEnd) {
    PutBytes(out, EndRecord((uint32_t)entries.size(), centralSize, centralOffset, options));
  }
  PutBytes(out, options.afterEnd);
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
