// The benchmarks' view of an archive, over the builder's ZIP reader (host only).
#include "bench/archive_entries.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "builder/input_file.h"

namespace bench {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
  std::exit(1);
}

}  // namespace

Archive ReadArchiveEntries(const std::string& path) {
  Archive archive;
  archive.path = path;
  try {
    InputFile file(path);
    for (const zipreader::Entry& entry : zipreader::Read(file).entries) {
      if (entry.name.empty() || entry.IsFolder()) continue;
      ArchiveEntry e;
      e.name = entry.name;
      e.central = entry;
      // The name and extra field in the local header can differ in length from those in the
      // central record, so the data's start must be worked out from the local header itself.
      e.dataOffset = zipreader::ReadLocal(file, entry).dataOffset;
      archive.entries.push_back(std::move(e));
    }
  } catch (const std::exception& failure) {
    // The reader's message names the file already.
    std::fprintf(stderr, "%s\n", failure.what());
    std::exit(1);
  }
  return archive;
}

void LoadData(Archive& archive) {
  std::ifstream f(archive.path, std::ios::binary);
  for (ArchiveEntry& e : archive.entries) {
    e.compressed.resize(e.central.compressedSize);
    // Offsets are absolute, so entries may lie in the file in another order than the central
    // directory lists them.
    f.seekg((std::streamoff)e.dataOffset);
    f.read(reinterpret_cast<char*>(e.compressed.data()), (std::streamsize)e.compressed.size());
    // A short read sets the fail bit; an entry of 0 bytes asks for nothing and passes.
    if (!f) Fail(archive.path, "entry data cut short");
  }
}

// The pointers lead into archive.entries: they survive LoadData, which fills the elements in
// place, but not the archive's end or a change to its entry list.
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
  // 64 bits, because the 32-bit sizes of several entries can add up past 4 GiB.
  uint64_t n = 0;
  for (const ArchiveEntry* e : entries) n += e->central.uncompressedSize;
  return n;
}

}  // namespace bench
