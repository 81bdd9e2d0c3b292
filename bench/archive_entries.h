// The entries of a ZIP archive (also one behind a program, as mksfx writes them) as the
// benchmarks need them, read by the builder's reader: the central record, where the data
// starts, and the data itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/zip_reader.h"

namespace bench {

struct ArchiveEntry {
  std::string name;
  zipreader::Entry central;
  uint64_t dataOffset;               // in the file, past the local header
  std::vector<uint8_t> compressed;   // filled by LoadData
};

struct Archive {
  std::string path;
  std::vector<ArchiveEntry> entries;  // files only, in central directory order
};

// Reads the central directory; exits with a message when the file is no ZIP archive.
Archive ReadArchiveEntries(const std::string& path);
// Loads every entry's compressed bytes into memory.
void LoadData(Archive& archive);
// Entries with one of these methods, in archive order.
std::vector<const ArchiveEntry*> EntriesWithMethods(const Archive& archive, const std::vector<int>& methods);
uint64_t UncompressedBytes(const std::vector<const ArchiveEntry*>& entries);

}  // namespace bench
