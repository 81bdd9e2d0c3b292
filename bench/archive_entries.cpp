// A small ZIP directory reader for the benchmarks (host only).
#include "bench/archive_entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

[[noreturn]] void Fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
  std::exit(1);
}

}  // namespace

Archive ReadArchiveEntries(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) Fail(path, "cannot open");
  std::vector<uint8_t> file((size_t)f.tellg());
  f.seekg(0);
  f.read(reinterpret_cast<char*>(file.data()), (std::streamsize)file.size());
  if (file.size() < EndRecordSize) Fail(path, "too short for a ZIP archive");
  size_t end = file.size() - EndRecordSize;
  const uint32_t endSignature = SigEndFlipped ^ SigFlip;
  while (Le32(&file[end]) != endSignature) {
    if (end == 0 || file.size() - end > EndRecordSize + 65535) Fail(path, "no end of central directory");
    end--;
  }
  EndRecord record;
  std::memcpy(&record, &file[end], sizeof(EndRecord));
  uint16_t count = record.entriesTotal;
  uint32_t directorySize = record.centralSize;
  uint32_t directoryOffset = record.centralOffset;
  // An archive behind a program records offsets from its own start.
  uint64_t shift = end - directorySize - (uint64_t)directoryOffset;
  Archive archive;
  archive.path = path;
  size_t p = end - directorySize;
  for (int i = 0; i < count; i++) {
    if (p + sizeof(CentralEntry) > file.size()) Fail(path, "central directory cut short");
    ArchiveEntry e;
    std::memcpy(&e.central, &file[p], sizeof(CentralEntry));
    e.name.assign(reinterpret_cast<const char*>(&file[p + sizeof(CentralEntry)]), e.central.nameLength);
    p += sizeof(CentralEntry) + e.central.nameLength + e.central.extraLength + e.central.commentLength;
    if (e.name.empty() || e.name.back() == '/') continue;
    uint64_t local = e.central.localHeaderOffset + shift;
    if (local + sizeof(LocalHeader) > file.size()) Fail(path, "local header outside the file");
    LocalHeader header;
    std::memcpy(&header, &file[local], sizeof(LocalHeader));
    e.dataOffset = local + sizeof(LocalHeader) + header.nameLength + header.extraLength;
    archive.entries.push_back(std::move(e));
  }
  return archive;
}

void LoadData(Archive& archive) {
  std::ifstream f(archive.path, std::ios::binary);
  for (ArchiveEntry& e : archive.entries) {
    e.compressed.resize(e.central.compressedSize);
    f.seekg((std::streamoff)e.dataOffset);
    f.read(reinterpret_cast<char*>(e.compressed.data()), (std::streamsize)e.compressed.size());
    if (!f) Fail(archive.path, "entry data cut short");
  }
}

std::vector<const ArchiveEntry*> EntriesWithMethods(const Archive& archive, const std::vector<int>& methods) {
  std::vector<const ArchiveEntry*> out;
  for (const ArchiveEntry& e : archive.entries) {
    for (int m : methods) {
      if (e.central.method == m) out.push_back(&e);
    }
  }
  return out;
}

uint64_t UncompressedBytes(const std::vector<const ArchiveEntry*>& entries) {
  uint64_t n = 0;
  for (const ArchiveEntry* e : entries) n += e->central.uncompressedSize;
  return n;
}

}  // namespace bench
