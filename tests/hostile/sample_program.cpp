// Makes the program files of the Wine sample (wine_sample.py): a row of the hostile table,
// or a kept fuzz input, behind the real stub.
//
//   hostile_program case ID STUB OUT            the row whose CaseId is ID
//   hostile_program input FILE IMAGE STUB OUT   FILE followed IMAGE (the test image) in the
//                                               fuzz targets; here it follows STUB
//
// A fuzz input's offsets count from the first byte of the test image, so they are moved by
// the difference in length: the local header offset of every central record and the
// directory offset of every end record found in it, wherever the scan finds one. Records
// the extractor never reads may be changed too; both runners play the same file, which is
// all the comparison needs.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_run.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/zip_layout.h"

namespace {

using hostile::Bytes;
using kit::Add32;
using kit::ReadFile;
using namespace ziplayout;

Bytes Relocated(Bytes input, uint32_t delta) {
  for (size_t p = 0; p + SignatureSize <= input.size(); p++) {
    uint32_t signature = Get32(input, p);
    if (signature == CentralSignature && p + CentralEntrySize <= input.size()) Add32(input, p + CentralLocalOffset, delta);
    if (signature == EndSignature && p + EndRecordSize <= input.size()) Add32(input, p + EndDirectoryOffset, delta);
  }
  return input;
}

int Write(const char* path, const Bytes& bytes) { return kit::WriteFile(path, bytes) ? 0 : 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "case") == 0) {
    Bytes stub = ReadFile(argv[3]);
    hostile::UseImage(stub);
    for (const hostile::Case& c : hostile::Cases()) {
      if (hostile::CaseId(c.name) == argv[2]) return Write(argv[4], c.program());
    }
    std::fprintf(stderr, "hostile_program: no row %s\n", argv[2]);
    return 2;
  }
  if (argc == 6 && std::strcmp(argv[1], "input") == 0) {
    Bytes input = ReadFile(argv[2]), image = ReadFile(argv[3]), stub = ReadFile(argv[4]);
    Bytes program = stub;
    Bytes moved = Relocated(input, (uint32_t)(stub.size() - image.size()));
    program.insert(program.end(), moved.begin(), moved.end());
    return Write(argv[5], program);
  }
  std::fprintf(stderr, "usage: hostile_program case ID STUB OUT | input FILE IMAGE STUB OUT\n");
  return 2;
}
