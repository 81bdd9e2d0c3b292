// Writes the seed corpora of the fuzz targets: `fuzz_seeds IMAGE FIXTURES OUT` fills
// OUT/<target>/ with archives the builder makes with every method (behind IMAGE, as the
// whole-run target puts its input, so their offsets count from the image's first byte),
// the ZIP files under FIXTURES moved behind the image the same way, every entry's
// compressed data for the decoder targets, and hostile names for the path target.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/zipwriter.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/zip_layout.h"

namespace fs = std::filesystem;

namespace {

using kit::Bytes;
using kit::Text;
using namespace ziplayout;

// Inputs above this size are left out: the fuzzers run with a small -max_len.
constexpr size_t MaxSeed = 64 * 1024;

Bytes ReadAll(const fs::path& path) { return kit::ReadFile(path.string()); }

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  if (bytes.size() > MaxSeed) return;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

Bytes Sample(size_t size, uint32_t seed) { return kit::Sample(size, seed, {"Korvalin entpackt alles. ", 48, 3}); }

struct Stream {
  uint16_t method;
  uint16_t flags;
  Bytes data;
  uint32_t uncompressed;
};

Stream Encode(const Bytes& content, uint16_t method, uint16_t flags = 0, int level = 9,
              int strategy = Z_DEFAULT_STRATEGY) {
  return Stream{method, flags, kit::Encode(content, method, flags, {level, 8, strategy}), (uint32_t)content.size()};
}

zipwriter::Entry EntryOf(const std::string& name, const Bytes& content, const Stream& s) {
  zipwriter::Entry e;
  e.name = name;
  e.method = s.method;
  e.flags = s.flags;
  e.crc = zipwriter::Crc32(content.data(), content.size());
  e.uncompressedSize = (uint32_t)content.size();
  e.data = s.data;
  return e;
}

// Decoder input: declared size, variant byte, stream (see fuzz/targets.h).
Bytes DecoderInput(uint32_t declared, uint8_t variant, const Bytes& stream) {
  Bytes out(5 + stream.size());
  for (int i = 0; i < 4; i++) out[i] = (uint8_t)(declared >> (8 * i));
  out[4] = variant;
  std::copy(stream.begin(), stream.end(), out.begin() + 5);
  return out;
}

const char* DecoderTarget(uint16_t method) {
  switch (method) {
    case 1: return "unshrink";
    case 2: case 3: case 4: case 5: return "unreduce";
    case 6: return "explode";
    case 8: return "inflate";
    default: return nullptr;
  }
}

uint8_t VariantOf(uint16_t method, uint16_t flags) {
  if (method == 6) return (uint8_t)(flags & 6);
  if (method >= 2 && method <= 5) return (uint8_t)(method - 2);
  return 0;
}

// The archive behind the image: every offset moved by the image's length.
Bytes Relocated(const Bytes& zip, size_t delta) {
  Bytes out = zip;
  kit::Relocate(out, (uint32_t)delta);
  return out;
}

void FixtureStreams(const Bytes& zip, const fs::path& out, const std::string& stem) {
  size_t end;
  int n = 0;
  for (size_t record : kit::CentralRecords(zip, end)) {
    uint16_t method = (uint16_t)Get16(zip, record + CentralMethod), flags = (uint16_t)Get16(zip, record + CentralFlags);
    const char* target = DecoderTarget(method);
    size_t local = Get32(zip, record + CentralLocalOffset);
    if (!target || local + LocalHeaderSize > zip.size() || Get32(zip, local) != LocalSignature) continue;
    size_t data = LocalDataStart(zip, local);
    size_t compressed = Get32(zip, record + CentralCompressedSize);
    if (data + compressed > zip.size()) continue;
    Bytes stream(zip.begin() + (long)data, zip.begin() + (long)(data + compressed));
    Put(out / target, stem + "-" + std::to_string(n++),
        DecoderInput(Get32(zip, record + CentralUncompressedSize), VariantOf(method, flags), stream));
  }
}

void BuilderSeeds(const Bytes& image, const fs::path& out) {
  const Bytes sample = Sample(3000, 11), tiny = Text("Hallo, Welt!\r\n");
  const Bytes letters(20000, 'a'), zeros(5000, 0);
  struct Made {
    Bytes content;
    Stream stream;
  };
  std::vector<Made> made;
  for (uint16_t method : {0, 1, 2, 3, 4, 5, 8}) made.push_back({sample, Encode(sample, method)});
  for (uint16_t flags : {0, 2, 4, 6}) made.push_back({sample, Encode(sample, 6, flags)});
  made.push_back({sample, Encode(sample, 8, 0, 0)});                // stored blocks
  made.push_back({sample, Encode(sample, 8, 0, 9, Z_FIXED)});       // fixed codes
  made.push_back({sample, Encode(sample, 8, 0, 9, Z_HUFFMAN_ONLY)});
  made.push_back({letters, Encode(letters, 8)});
  made.push_back({zeros, Encode(zeros, 1)});
  made.push_back({zeros, Encode(zeros, 2)});
  made.push_back({zeros, Encode(zeros, 6, 6)});
  for (uint16_t method : {1, 5, 6}) made.push_back({tiny, Encode(tiny, method, method == 6 ? 4 : 0)});
  int n = 0;
  for (const Made& m : made) {
    std::string tag = std::to_string(n++);
    // Each stream as an entry in a folder, beside a stored one.
    zipwriter::Entry e = EntryOf("daten/m" + std::to_string(m.stream.method) + ".bin", m.content, m.stream);
    Bytes archive = zipwriter::Write(image, {zipwriter::Folder("daten/"), e, zipwriter::Stored("b.txt", tiny)});
    Put(out / "whole_run", "builder-" + tag, Bytes(archive.begin() + (long)image.size(), archive.end()));
    if (const char* target = DecoderTarget(m.stream.method)) {
      Put(out / target, "builder-" + tag,
          DecoderInput(m.stream.uncompressed, VariantOf(m.stream.method, m.stream.flags), m.stream.data));
    }
  }
  // Descriptors, an empty entry, SETUP.EXE, names that differ in case, hostile names.
  zipwriter::Entry d16 = EntryOf("d16.txt", sample, Encode(sample, 8));
  d16.descriptor = DescriptorSize;
  zipwriter::Entry d12 = zipwriter::Stored("d12.txt", tiny);
  d12.descriptor = DescriptorFieldsSize;
  std::vector<zipwriter::Entry> e = {
      d16, d12, zipwriter::Stored("leer.txt", {}), EntryOf("SETUP.EXE", tiny, Encode(tiny, 8)),
      zipwriter::Stored("b.txt", tiny), zipwriter::Stored("B.TXT", tiny), zipwriter::Stored("../x/CON.txt", tiny),
      zipwriter::Stored("a\\b:c?.txt", tiny)};
  Bytes mixed = zipwriter::Write(image, e);
  Put(out / "whole_run", "builder-mixed", Bytes(mixed.begin() + (long)image.size(), mixed.end()));
  Bytes empty = zipwriter::Write(image, {});
  Put(out / "whole_run", "builder-empty", Bytes(empty.begin() + (long)image.size(), empty.end()));
}

// Archives that hide something from other readers or lose something without a word: a
// second directory inside an entry's data behind a local size that is too short, another
// inside a name behind a local size that wraps, an end record between two central
// records, end records cut short. The fuzzers start from these shapes.
void HiddenSeeds(const Bytes& image, const fs::path& out) {
  const uint32_t first = (uint32_t)image.size();  // where the first local header lies
  const Bytes pad = Text("Dies ist nicht gut.\r\n");
  auto behind = [&](const Bytes& program) { return Bytes(program.begin() + (long)image.size(), program.end()); };
  auto hidden = [&](const Bytes& data) {
    Bytes records = zipwriter::CentralRecord(zipwriter::Stored("boese.exe", data), first);
    Bytes end = zipwriter::EndRecord(1, (uint32_t)records.size(), 0);
    records.insert(records.end(), end.begin(), end.end());
    return records;
  };
  {
    Bytes data = pad, directory = hidden(pad), rest = Text("und der Rest der guten Datei.\r\n");
    data.insert(data.end(), directory.begin(), directory.end());
    data.insert(data.end(), rest.begin(), rest.end());
    zipwriter::Entry e = zipwriter::Stored("gut.txt", data);
    e.localCompressedOverride = (int64_t)pad.size();
    Put(out / "whole_run", "hidden-behind-short-local-size", behind(zipwriter::Write(image, {e})));
  }
  {
    // LocalHeaderSize + 152 + 0xFFFFFF78 is LocalHeaderSize + 16 modulo 2^32: 16 bytes into the name.
    const Bytes data = Text("Hallo, Welt!\r\n");
    Bytes name(16, 'x'), directory = hidden(Bytes(data.begin(), data.begin() + 5));
    name.insert(name.end(), directory.begin(), directory.end());
    name.resize(152, 'x');
    zipwriter::Entry e = zipwriter::Stored(std::string(name.begin(), name.end()), data);
    e.localCompressedOverride = 0xFFFFFF78u;
    Put(out / "whole_run", "hidden-in-a-name-behind-a-wrapped-size", behind(zipwriter::Write(image, {e})));
  }
  const Bytes tiny = Text("Hallo, Welt!\r\n");
  Bytes three = behind(zipwriter::Write(image, {zipwriter::Stored("a.txt", tiny), zipwriter::Stored("b.txt", tiny),
                                                zipwriter::Stored("c.txt", tiny)}));
  {
    size_t directory = Get32(three, three.size() - EndRecordSize + EndDirectoryOffset) - first;
    size_t second = directory + CentralEntrySize + Get16(three, directory + CentralNameLength);
    Bytes end = zipwriter::EndRecord(1, (uint32_t)(second - directory), (uint32_t)(directory + first));
    Bytes cut = three;
    cut.insert(cut.begin() + (long)second, end.begin(), end.end());
    Put(out / "whole_run", "end-record-between-central-records", cut);
  }
  for (size_t kept : {4, 12}) {
    Put(out / "whole_run", "end-record-cut-after-" + std::to_string(kept),
        Bytes(three.begin(), three.end() - (long)(EndRecordSize - kept)));
  }
}

// The bare streams of the fixtures and the output each one decodes to.
struct RawStream {
  const char* stream;
  const char* output;
  uint16_t method, flags;
};
const RawStream rawStreams[] = {
    {"implode_hamlet_256_4k2t.bin", "hamlet_first256.out", 6, 0},
    {"implode_hamlet_8192_8k3t.bin", "hamlet_first8192.out", 6, 6},
    {"reduce4_hamlet_2048.bin", "hamlet_first2048.out", 5, 0},
    {"reduce4_hamlet2048_plus_1024zeros.bin", "zeros_reduced.out", 5, 0},
    {"shrink_lzw_fig5.bin", "lzw_fig5.out", 1, 0},
};

void NameSeeds(const fs::path& out) {
  const std::vector<std::string> names = {
      "docs/readme.txt", "docs/", "../../x.txt", "..\\..\\x.txt", "/abs.txt", "a//b", "c:/x", "C:\\x",
      "//server/share/x", "\\\\?\\C:\\x", "//?/C:/x", "CON", "con.txt", "NUL .txt", "COM1", "lpt9.a.b",
      "COM\xFB", "LPT\xFD.txt", "CLOCK$", "conin$.x", "readme. ", "...", ". .", " leading", "a.txt:stream",
      std::string("a\0b\x01\x1f.txt", 10), "\x9a" "ber.txt", "x/./y/../z", std::string(300, 'n'),
      "aux/prn/nul/com3"};
  int n = 0;
  for (const std::string& name : names) {
    for (uint8_t selector : {0, 1, 0x82}) {
      Bytes input(1 + name.size(), selector);
      std::copy(name.begin(), name.end(), input.begin() + 1);
      Put(out / "entry_path", "name-" + std::to_string(n++), input);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds IMAGE FIXTURES OUT\n");
    return 2;
  }
  Bytes image = ReadAll(argv[1]);
  fs::path fixtures = argv[2], out = argv[3];
  BuilderSeeds(image, out);
  HiddenSeeds(image, out);
  NameSeeds(out);
  int n = 0;
  if (fs::is_directory(fixtures)) {
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
      if (!entry.is_regular_file()) continue;
      Bytes bytes = ReadAll(entry.path());
      std::string stem = "fixture-" + std::to_string(n++) + "-" + entry.path().stem().string();
      std::string extension = entry.path().extension().string();
      if (extension == ".zip" || extension == ".ZIP") {
        Put(out / "whole_run", stem, Relocated(bytes, image.size()));
        FixtureStreams(bytes, out, stem);
      } else if (extension == ".bin") {
        for (const RawStream& raw : rawStreams) {
          if (entry.path().filename() != raw.stream) continue;
          size_t declared = ReadAll(entry.path().parent_path() / raw.output).size();
          Put(out / DecoderTarget(raw.method), stem,
              DecoderInput((uint32_t)declared, VariantOf(raw.method, raw.flags), bytes));
        }
      }
    }
  }
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
