// The fixture makers' shared pieces.
#include "tests/support/fixture_kit.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "builder/encoders.h"
#include "tests/support/raw_deflate.h"

namespace kit {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Sample(size_t size, uint32_t seed, const SampleShape& shape) {
  Bytes out(size);
  size_t length = std::strlen(shape.phrase);
  uint32_t x = seed;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    out[i] = (i / shape.run) % shape.period == shape.period - 1 ? (uint8_t)(x >> 24)
                                                                 : (uint8_t)shape.phrase[i % length];
  }
  return out;
}

Bytes Encode(const Bytes& content, uint16_t method, uint16_t flags, const DeflateSettings& deflate) {
  switch (method) {
    case 1: return encoders::Shrink(content);
    case 2: case 3: case 4: case 5: return encoders::Reduce(content, method - 1);
    case 6: return encoders::Implode(content, flags);
    case 8: return decodetest::RawDeflate(content, deflate.level, deflate.memLevel, deflate.strategy);
    default: return content;
  }
}

zipwriter::Entry Compressed(const std::string& name, const Bytes& content, uint16_t method, uint16_t flags,
                            const DeflateSettings& deflate) {
  zipwriter::Entry e;
  e.name = name;
  e.method = method;
  e.flags = flags;
  e.crc = zipwriter::Crc32(content.data(), content.size());
  e.uncompressedSize = (uint32_t)content.size();
  e.data = Encode(content, method, flags, deflate);
  return e;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

int MakerMain(const char* tool, int argc, char** argv, const std::map<std::string, Maker>& table, Bytes* setup) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s NAME IMAGE OUT [SETUP]\n", tool);
    return 2;
  }
  auto it = table.find(argv[1]);
  if (it == table.end()) {
    std::fprintf(stderr, "%s: no fixture named %s\n", tool, argv[1]);
    return 2;
  }
  if (argc > 4 && setup != nullptr) *setup = ReadFile(argv[4]);
  return WriteFile(argv[3], it->second(ReadFile(argv[2]))) ? 0 : 1;
}

}  // namespace kit
