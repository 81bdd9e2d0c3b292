// The fixture makers' shared pieces.
#include "tests/support/fixture_kit.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "builder/encoders.h"
#include "tests/inflate/deflate_bits.h"
#include "tests/support/raw_deflate.h"
#include "tests/support/zip_layout.h"

namespace kit {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Sample(size_t size, uint32_t seed, const SampleShape& shape) {
  Bytes out(size);
  size_t length = std::strlen(shape.phrase);
  uint32_t x = seed;
  // With run 4 and period 3, bytes 0 to 7 come from the phrase and 8 to 11 are noise. The phrase
  // must not be empty, and run and period must not be zero, since all three divide.
  for (size_t i = 0; i < size; i++) {
    // The generator steps on phrase bytes too, so the noise at a position depends only on the seed
    // and that position. The top byte is used because the low bits of such a generator repeat
    // quickly.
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

forged::Entry Compressed(const std::string& name, const Bytes& content, uint16_t method, uint16_t flags,
                            const DeflateSettings& deflate) {
  forged::Entry e;
  e.name = name;
  e.method = method;
  e.flags = flags;
  // CRC and size describe the content before encoding; the compressed size is later taken from the
  // length of `data`.
  e.crc = forged::Crc32(content.data(), content.size());
  e.uncompressedSize = (uint32_t)content.size();
  e.data = Encode(content, method, flags, deflate);
  return e;
}

std::vector<size_t> CentralRecords(const Bytes& zip, size_t& endRecord) {
  using namespace ziplayout;
  std::vector<size_t> records;
  endRecord = std::string::npos;
  // Searches backwards from the last place where a whole end record fits, which passes over a
  // trailing comment. The position is unsigned, so the loop must break at 0 before the decrement
  // wraps.
  for (size_t p = zip.size() >= EndRecordSize ? zip.size() - EndRecordSize : 0; p + SignatureSize <= zip.size(); p--) {
    if (Get32(zip, p) == EndSignature) {
      endRecord = p;
      break;
    }
    if (p == 0) break;
  }
  if (endRecord == std::string::npos) return records;
  // The record count in the end record is not consulted: the walk ends at the first wrong
  // signature or where the fixed part no longer fits.
  for (size_t p = Get32(zip, endRecord + EndDirectoryOffset);
       p + CentralEntrySize <= zip.size() && Get32(zip, p) == CentralSignature; p += CentralRecordLength(zip, p)) {
    records.push_back(p);
  }
  return records;
}

std::vector<forged::Entry> MatchIntoThePreviousEntry() {
  DeflateBits o;
  FixedHeader(o, 1);
  FixedMatch(o, 3, 3);
  FixedSymbol(o, 256);
  forged::Entry b;
  b.name = "b.txt";
  b.method = 8;
  b.crc = forged::Crc32(reinterpret_cast<const uint8_t*>("AAA"), 3);
  b.uncompressedSize = 3;
  b.data = o.Bytes();
  // 32,768 bytes fill the whole deflate window, so a copy from leftovers finds an A wherever it
  // lands.
  return {Compressed("a.txt", Bytes(32768, 'A'), 8), b};
}

Bytes UnicodePathField(const std::string& stored, const std::string& utf8) {
  // The length covers the version byte, four CRC bytes and the name: a name of 3 bytes gives 08
  // 00.
  Bytes field = {0x75, 0x70, (uint8_t)(5 + utf8.size()), (uint8_t)((5 + utf8.size()) >> 8), 1};
  uint32_t crc = forged::Crc32(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  for (int i = 0; i < 4; i++) field.push_back((uint8_t)(crc >> (8 * i)));
  field.insert(field.end(), utf8.begin(), utf8.end());
  return field;
}

void Add32(Bytes& b, size_t at, uint32_t delta) {
  // The sum wraps at 32 bits, and the caller must make sure that four bytes exist at `at`.
  uint32_t v = ziplayout::Get32(b, at) + delta;
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

bool Relocate(Bytes& zip, uint32_t delta) {
  using namespace ziplayout;
  size_t end;
  // The records are collected before anything moves, because the walk starts from the directory
  // offset changed below. Afterwards that offset fits the buffer only once `delta` bytes are put
  // in front of it.
  std::vector<size_t> records = CentralRecords(zip, end);
  if (end == std::string::npos) return false;
  for (size_t record : records) {
    // All ones say that the real offset is in the Zip64 extra field; adding to them would turn the
    // marker into an ordinary offset.
    if (Get32(zip, record + CentralLocalOffset) != 0xFFFFFFFFu) Add32(zip, record + CentralLocalOffset, delta);
  }
  Add32(zip, end + EndDirectoryOffset, delta);
  return true;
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
  // Loaded before the maker is called, so a maker that reads `*setup` finds it filled.
  if (argc > 4 && setup != nullptr) *setup = ReadFile(argv[4]);
  // An unreadable image reaches the maker as empty bytes. The exit code is 1 when the output
  // cannot be written, and 2 above for bad arguments or an unknown name.
  return WriteFile(argv[3], it->second(ReadFile(argv[2]))) ? 0 : 1;
}

}  // namespace kit
