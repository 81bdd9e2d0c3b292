// The archive every fault run extracts: folders (stored and implied), every method, an
// entry with a data descriptor, a file that is already there (the replace question), an
// empty file, a read-only file, a hidden folder and a SETUP.EXE; and what a run without
// faults leaves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace faults {

using Bytes = std::vector<uint8_t>;

struct ExpectedFile {
  std::string path;  // below D:\Ziel, with backslashes
  Bytes content;
};

// The program file: the test image followed by the archive.
Bytes RepresentativeProgram();
// The files of a complete run in central directory order (alt.txt with its new content).
const std::vector<ExpectedFile>& ExpectedFiles();
// What D:\Ziel\alt.txt holds before the run.
const Bytes& OldContent();

}  // namespace faults
