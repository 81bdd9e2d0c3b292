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

namespace {

using hostile::Bytes;

Bytes ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t Get32(const Bytes& b, size_t p) {
  return (uint32_t)b[p] | ((uint32_t)b[p + 1] << 8) | ((uint32_t)b[p + 2] << 16) | ((uint32_t)b[p + 3] << 24);
}

void Add32(Bytes& b, size_t p, uint32_t delta) {
  uint32_t v = Get32(b, p) + delta;
  for (int i = 0; i < 4; i++) b[p + i] = (uint8_t)(v >> (8 * i));
}

Bytes Relocated(Bytes input, uint32_t delta) {
  for (size_t p = 0; p + 4 <= input.size(); p++) {
    uint32_t signature = Get32(input, p);
    if (signature == 0x02014B50 && p + 46 <= input.size()) Add32(input, p + 42, delta);
    if (signature == 0x06054B50 && p + 22 <= input.size()) Add32(input, p + 16, delta);
  }
  return input;
}

int Write(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "case") == 0) {
    Bytes stub = ReadAll(argv[3]);
    hostile::UseImage(stub);
    for (const hostile::Case& c : hostile::Cases()) {
      if (hostile::CaseId(c.name) == argv[2]) return Write(argv[4], c.program());
    }
    std::fprintf(stderr, "hostile_program: no row %s\n", argv[2]);
    return 2;
  }
  if (argc == 6 && std::strcmp(argv[1], "input") == 0) {
    Bytes input = ReadAll(argv[2]), image = ReadAll(argv[3]), stub = ReadAll(argv[4]);
    Bytes program = stub;
    Bytes moved = Relocated(input, (uint32_t)(stub.size() - image.size()));
    program.insert(program.end(), moved.begin(), moved.end());
    return Write(argv[5], program);
  }
  std::fprintf(stderr, "usage: hostile_program case ID STUB OUT | input FILE IMAGE STUB OUT\n");
  return 2;
}
