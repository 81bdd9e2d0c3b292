// Packing the sources: content read and compressed on several threads, entries written in
// the archive's order, so the output does not depend on the number of threads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/compression.h"
#include "builder/dos_time.h"
#include "builder/source_tree.h"

namespace packer {

struct Options {
  compression::Choice compression;
  unsigned jobs = 1;       // threads that compress
  bool progress = false;   // a progress bar on a terminal
};

struct Summary {
  uint32_t files = 0, folders = 0;
  uint64_t contentBytes = 0;  // uncompressed
  uint64_t fileBytes = 0;     // the output, stub included
};

// The size of the output when every file is stored: the most that any method gives.
uint64_t StoredSize(const std::vector<sourcetree::Item>& items, uint64_t stubSize);

// Writes stub + archive of `items` to `outputPath` (under a temporary name until complete).
// With --method store, an output of 2 GiB or more is refused before anything is read.
Summary Pack(const std::vector<sourcetree::Item>& items, const std::vector<uint8_t>& stub,
             const std::string& outputPath, const Options& options, const dostime::Clock& clock);

}  // namespace packer
