// Record layout of the archive behind the image: local entries, central directory, end record.
#include "builder/zipwriter.h"

#include <zlib.h>

namespace zipwriter {

namespace {

constexpr uint32_t DescriptorSignature = 0x08074B50;
constexpr uint16_t DescriptorFlag = 1u << 3;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back((uint8_t)value);
  out.push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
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
  return entry.descriptor ? (uint16_t)(entry.flags | DescriptorFlag) : entry.flags;
}

}  // namespace

std::vector<uint8_t> LocalRecord(const Entry& entry) {
  const std::string& name = entry.localName.empty() ? entry.name : entry.localName;
  // With a descriptor the sizes and CRC follow the data; the header holds zeros.
  bool deferred = entry.descriptor != 0;
  std::vector<uint8_t> out;
  Put32(out, entry.localSignature);
  Put16(out, entry.versionNeeded);
  Put16(out, FlagsOf(entry));
  Put16(out, entry.method);
  Put16(out, entry.dosTime);
  Put16(out, entry.dosDate);
  Put32(out, deferred ? 0 : entry.crc);
  Put32(out, Chosen(entry.localCompressedOverride, deferred ? 0 : entry.data.size()));
  Put32(out, Chosen(entry.localUncompressedOverride, deferred ? 0 : entry.uncompressedSize));
  Put16(out, (uint32_t)name.size());
  Put16(out, (uint32_t)entry.localExtra.size());
  PutText(out, name);
  PutBytes(out, entry.localExtra);
  return out;
}

std::vector<uint8_t> DescriptorRecord(const Entry& entry) {
  std::vector<uint8_t> out;
  if (entry.descriptor == 0) return out;
  if (entry.descriptor == 16) Put32(out, DescriptorSignature);
  Put32(out, entry.crc);
  Put32(out, (uint32_t)entry.data.size());
  Put32(out, entry.uncompressedSize);
  return out;
}

std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset) {
  std::vector<uint8_t> out;
  Put32(out, entry.centralSignature);
  Put16(out, entry.versionMadeBy);
  Put16(out, entry.versionNeeded);
  Put16(out, FlagsOf(entry));
  Put16(out, entry.method);
  Put16(out, entry.dosTime);
  Put16(out, entry.dosDate);
  Put32(out, entry.crc);
  Put32(out, Chosen(entry.centralCompressedOverride, entry.data.size()));
  Put32(out, Chosen(entry.centralUncompressedOverride, entry.uncompressedSize));
  Put16(out, (uint32_t)entry.name.size());
  Put16(out, (uint32_t)entry.centralExtra.size());
  Put16(out, (uint32_t)entry.comment.size());
  Put16(out, 0);  // disk where the entry starts
  Put16(out, 0);  // internal attributes
  Put32(out, entry.externalAttributes);
  Put32(out, Chosen(entry.centralOffsetOverride, localOffset));
  PutText(out, entry.name);
  PutBytes(out, entry.centralExtra);
  PutBytes(out, entry.comment);
  return out;
}

std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options) {
  uint32_t records = Chosen(options.recordCountOverride, count);
  std::vector<uint8_t> out;
  Put32(out, options.endSignature);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // disk of the central directory
  Put16(out, records);
  Put16(out, records);
  Put32(out, centralSize);
  Put32(out, Chosen(options.centralOffsetOverride, centralOffset));
  Put16(out, (uint32_t)options.archiveComment.size());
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
  entry.versionNeeded = 10;
  entry.crc = Crc32(content.data(), content.size());
  entry.uncompressedSize = (uint32_t)content.size();
  entry.data = content;
  return entry;
}

Entry Folder(const std::string& name, uint32_t attributes) {
  Entry entry;
  entry.name = name.empty() || name.back() == '/' ? name : name + "/";
  entry.versionNeeded = 10;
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
