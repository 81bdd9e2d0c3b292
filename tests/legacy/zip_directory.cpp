#include "tests/legacy/zip_directory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/zip_layout.h"

namespace {

using namespace ziplayout;

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("record runs past the end");
  return b[at] | (b[at + 1] << 8);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

}  // namespace

std::vector<ZipEntryInfo> ReadZipDirectory(const std::vector<uint8_t>& archive) {
  // The end record is the last 22 bytes unless the archive carries a comment.
  size_t end = archive.size() < EndRecordSize ? std::string::npos : archive.size() - EndRecordSize;
  while (end != std::string::npos && Le32(archive, end) != EndSignature) {
    end = end == 0 ? std::string::npos : end - 1;
  }
  if (end == std::string::npos) throw std::runtime_error("no end record");
  uint32_t count = Le16(archive, end + EndEntriesTotal);
  size_t at = Le32(archive, end + EndDirectoryOffset);
  std::vector<ZipEntryInfo> entries;
  for (uint32_t i = 0; i < count; i++) {
    if (Le32(archive, at) != CentralSignature) throw std::runtime_error("bad central record");
    ZipEntryInfo e;
    e.flags = Le16(archive, at + CentralFlags);
    e.method = Le16(archive, at + CentralMethod);
    e.crc = Le32(archive, at + CentralCrc);
    e.compressedSize = Le32(archive, at + CentralCompressedSize);
    e.uncompressedSize = Le32(archive, at + CentralUncompressedSize);
    uint32_t nameLength = Le16(archive, at + CentralNameLength);
    uint32_t extraLength = Le16(archive, at + CentralExtraLength);
    uint32_t commentLength = Le16(archive, at + CentralCommentLength);
    uint32_t local = Le32(archive, at + CentralLocalOffset);
    if (at + CentralEntrySize + nameLength > archive.size()) throw std::runtime_error("name past the end");
    e.name.assign(archive.begin() + at + CentralEntrySize, archive.begin() + at + CentralEntrySize + nameLength);
    if (Le32(archive, local) != LocalSignature) throw std::runtime_error("bad local header");
    e.dataOffset = local + LocalHeaderSize + Le16(archive, local + LocalNameLength) + Le16(archive, local + LocalExtraLength);
    if ((uint64_t)e.dataOffset + e.compressedSize > archive.size()) {
      throw std::runtime_error("data past the end");
    }
    entries.push_back(e);
    at += CentralEntrySize + nameLength + extraLength + commentLength;
  }
  return entries;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
