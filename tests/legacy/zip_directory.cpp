#include "tests/legacy/zip_directory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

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
  size_t end = archive.size() < 22 ? std::string::npos : archive.size() - 22;
  while (end != std::string::npos && Le32(archive, end) != 0x06054B50) {
    end = end == 0 ? std::string::npos : end - 1;
  }
  if (end == std::string::npos) throw std::runtime_error("no end record");
  uint32_t count = Le16(archive, end + 10);
  size_t at = Le32(archive, end + 16);
  std::vector<ZipEntryInfo> entries;
  for (uint32_t i = 0; i < count; i++) {
    if (Le32(archive, at) != 0x02014B50) throw std::runtime_error("bad central record");
    ZipEntryInfo e;
    e.flags = Le16(archive, at + 8);
    e.method = Le16(archive, at + 10);
    e.crc = Le32(archive, at + 16);
    e.compressedSize = Le32(archive, at + 20);
    e.uncompressedSize = Le32(archive, at + 24);
    uint32_t nameLength = Le16(archive, at + 28);
    uint32_t extraLength = Le16(archive, at + 30);
    uint32_t commentLength = Le16(archive, at + 32);
    uint32_t local = Le32(archive, at + 42);
    if (at + 46 + nameLength > archive.size()) throw std::runtime_error("name past the end");
    e.name.assign(archive.begin() + at + 46, archive.begin() + at + 46 + nameLength);
    if (Le32(archive, local) != 0x04034B50) throw std::runtime_error("bad local header");
    e.dataOffset = local + 30 + Le16(archive, local + 26) + Le16(archive, local + 28);
    if ((uint64_t)e.dataOffset + e.compressedSize > archive.size()) {
      throw std::runtime_error("data past the end");
    }
    entries.push_back(e);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
