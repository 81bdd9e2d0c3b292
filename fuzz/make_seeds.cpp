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

#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"
#include "tests/support/zip_layout.h"

namespace fs = std::filesystem;

namespace {

using kit::Bytes;
using kit::Text;
using namespace ziplayout;
using ziplayout::Get16;
using ziplayout::Get32;

// Inputs above this size are left out: the fuzzers run with a small -max_len.
constexpr size_t MaxSeed = 70 * 1024;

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

forged::Entry EntryOf(const std::string& name, const Bytes& content, const Stream& s) {
  forged::Entry e;
  e.name = name;
  e.method = s.method;
  e.flags = s.flags;
  e.crc = forged::Crc32(content.data(), content.size());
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
    forged::Entry e = EntryOf("daten/m" + std::to_string(m.stream.method) + ".bin", m.content, m.stream);
    Bytes archive = forged::Write(image, {forged::Folder("daten/"), e, forged::Stored("b.txt", tiny)});
    Put(out / "whole_run", "builder-" + tag, Bytes(archive.begin() + (long)image.size(), archive.end()));
    if (const char* target = DecoderTarget(m.stream.method)) {
      Put(out / target, "builder-" + tag,
          DecoderInput(m.stream.uncompressed, VariantOf(m.stream.method, m.stream.flags), m.stream.data));
    }
  }
  // Descriptors, an empty entry, SETUP.EXE, names that differ in case, hostile names.
  forged::Entry d16 = EntryOf("d16.txt", sample, Encode(sample, 8));
  d16.descriptor = DescriptorSize;
  forged::Entry d12 = forged::Stored("d12.txt", tiny);
  d12.descriptor = DescriptorFieldsSize;
  std::vector<forged::Entry> e = {
      d16, d12, forged::Stored("leer.txt", {}), EntryOf("SETUP.EXE", tiny, Encode(tiny, 8)),
      forged::Stored("b.txt", tiny), forged::Stored("B.TXT", tiny), forged::Stored("../x/CON.txt", tiny),
      forged::Stored("a\\b:c?.txt", tiny)};
  Bytes mixed = forged::Write(image, e);
  Put(out / "whole_run", "builder-mixed", Bytes(mixed.begin() + (long)image.size(), mixed.end()));
  Bytes empty = forged::Write(image, {});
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
    Bytes records = forged::CentralRecord(forged::Stored("boese.exe", data), first);
    Bytes end = forged::EndRecord(1, (uint32_t)records.size(), 0);
    records.insert(records.end(), end.begin(), end.end());
    return records;
  };
  {
    Bytes data = pad, directory = hidden(pad), rest = Text("und der Rest der guten Datei.\r\n");
    data.insert(data.end(), directory.begin(), directory.end());
    data.insert(data.end(), rest.begin(), rest.end());
    forged::Entry e = forged::Stored("gut.txt", data);
    e.localCompressedOverride = (int64_t)pad.size();
    Put(out / "whole_run", "hidden-behind-short-local-size", behind(forged::Write(image, {e})));
  }
  {
    // LocalHeaderSize + 152 + 0xFFFFFF78 is LocalHeaderSize + 16 modulo 2^32: 16 bytes into the name.
    const Bytes data = Text("Hallo, Welt!\r\n");
    Bytes name(16, 'x'), directory = hidden(Bytes(data.begin(), data.begin() + 5));
    name.insert(name.end(), directory.begin(), directory.end());
    name.resize(152, 'x');
    forged::Entry e = forged::Stored(std::string(name.begin(), name.end()), data);
    e.localCompressedOverride = 0xFFFFFF78u;
    Put(out / "whole_run", "hidden-in-a-name-behind-a-wrapped-size", behind(forged::Write(image, {e})));
  }
  const Bytes tiny = Text("Hallo, Welt!\r\n");
  Bytes three = behind(forged::Write(image, {forged::Stored("a.txt", tiny), forged::Stored("b.txt", tiny),
                                                forged::Stored("c.txt", tiny)}));
  {
    size_t directory = Get32(three, three.size() - EndRecordSize + EndDirectoryOffset) - first;
    size_t second = directory + CentralEntrySize + Get16(three, directory + CentralNameLength);
    Bytes end = forged::EndRecord(1, (uint32_t)(second - directory), (uint32_t)(directory + first));
    Bytes cut = three;
    cut.insert(cut.begin() + (long)second, end.begin(), end.end());
    Put(out / "whole_run", "end-record-between-central-records", cut);
  }
  for (size_t kept : {4, 12}) {
    Put(out / "whole_run", "end-record-cut-after-" + std::to_string(kept),
        Bytes(three.begin(), three.end() - (long)(EndRecordSize - kept)));
  }
}

// Archives on which one file could be read as two archives, or an entry under two names:
// the layouts the extractor must refuse whole (or entry by entry) so that it writes what
// unzip, zipfile, bsdtar and 7-Zip list, or nothing. Their offsets count from the image's
// first byte, as everywhere here.
void OneArchiveSeeds(const Bytes& image, const fs::path& out) {
  const uint32_t first = (uint32_t)image.size();
  const Bytes good = Text("Hallo, Welt!\r\n");
  auto behind = [&](const Bytes& program) { return Bytes(program.begin() + (long)image.size(), program.end()); };
  auto put = [&](const std::string& name, const Bytes& bytes) { Put(out / "whole_run", name, bytes); };
  auto append = [](Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); };
  auto put16 = [](Bytes& b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
  };
  auto put32 = [&](Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
  };
  const Bytes plain = behind(forged::Write(image, {forged::Stored("gut.txt", good)}));
  const size_t plainEnd = plain.size() - EndRecordSize;

  // Signed: a certificate table (its header as signers write it, 8-aligned in the file)
  // behind a sound archive, once with nothing in it and once holding a second archive,
  // whose end record is the file's last: the tools list that one.
  auto certificateTable = [&](Bytes archive, const Bytes& content) {
    while ((first + archive.size()) % 8) archive.push_back(0);
    size_t at = archive.size();
    Bytes table(8, 0);
    append(table, content);
    while (table.size() % 8) table.push_back(0);
    put32(table, 0, (uint32_t)table.size());
    put16(table, 4, 0x0200);
    put16(table, 6, 0x0002);
    append(archive, table);
    return std::make_pair(archive, first + at + 8);  // and where the content starts in the file
  };
  put("signed", certificateTable(plain, Bytes(40, 0x30)).first);
  {
    // The second archive's offsets must count from the file's first byte: its place in the
    // table is known only once the table is laid out, so lay it out twice.
    auto second = [&](uint32_t at) {
      Bytes inner = forged::Write({}, {forged::Stored("boese.exe", Text("MZ nicht gut"))});
      kit::Relocate(inner, at);
      return inner;
    };
    uint32_t at = certificateTable(plain, second(0)).second;
    put("signed-second-archive-in-certificate-table", certificateTable(plain, second(at)).first);
  }

  // A second end signature 20 bytes into the end record: comment length 0x4B50, a comment
  // that starts 05 06. Once the comment is whole and the second record's is not (the tools
  // take the later signature, the last whole record is the first), once the other way
  // round: the second record is whole and names the directory, the first runs past the file.
  {
    Bytes straddling = plain;
    put16(straddling, plainEnd + EndCommentLength, 0x4B50);
    Bytes comment(0x4B50, 0);
    comment[0] = 0x05, comment[1] = 0x06;
    put16(comment, 18, 0xFFFF);
    append(straddling, comment);
    put("straddling-end-signature", straddling);
    Bytes consistent = plain;
    put16(consistent, plainEnd + EndCommentLength, 0x4B50);
    Bytes second = forged::EndRecord(1, Get32(plain, plainEnd + EndDirectorySize),
                                        Get32(plain, plainEnd + EndDirectoryOffset));
    append(consistent, Bytes(second.begin() + 2, second.end()));
    // The second record begins 20 bytes into the first, which is where the directory must end.
    put32(consistent, plainEnd + 20 + EndDirectorySize, (uint32_t)(plainEnd + 20 + first) -
                                                            Get32(plain, plainEnd + EndDirectoryOffset));
    put("straddling-end-record-that-names-more", consistent);
  }

  // A Zip64 end record and its locator as the last central record's comment, in front of a
  // consistent end record: zipfile and unzip follow the locator to another directory.
  {
    forged::Entry e = forged::Stored("gut.txt", good);
    e.comment.assign(56 + 20, 0);
    Bytes zip = behind(forged::Write(image, {e}));
    size_t end = zip.size() - EndRecordSize, locator = end - 20, record = locator - 56;
    put32(zip, record, 0x06064B50);
    put32(zip, record + 4, 44);
    put16(zip, record + 12, 45);
    put16(zip, record + 14, 45);
    put32(zip, record + 24, 1);      // one record, on this disk and in all
    put32(zip, record + 32, 1);
    put32(zip, record + 40, 0);      // a directory of no size at offset 0: nothing listed
    put32(zip, locator, 0x07064B50);
    put32(zip, locator + 8, (uint32_t)(record + first));
    put32(zip, locator + 16, 1);
    put("zip64-records-in-the-last-comment", zip);
  }

  // The end record's offset right, its directory size one short and one long.
  for (int delta : {-1, 1}) {
    Bytes zip = plain;
    put32(zip, plainEnd + EndDirectorySize, Get32(zip, plainEnd + EndDirectorySize) + (uint32_t)delta);
    put("directory-size-" + std::string(delta < 0 ? "short" : "long"), zip);
  }

  // A second end record in the archive comment: whole (the last whole one, naming the
  // directory wrongly from its place) and cut short (a second answer behind the last whole).
  for (bool whole : {true, false}) {
    forged::Options options;
    options.archiveComment = Text("Kommentar ");
    Bytes inner = forged::EndRecord(1, 0, 0);
    if (!whole) put16(inner, EndCommentLength, 200);
    append(options.archiveComment, inner);
    Bytes zip = behind(forged::Write(image, {forged::Stored("gut.txt", good)}, options));
    put(whole ? "second-end-record-in-the-comment" : "second-end-record-cut-in-the-comment", zip);
  }

  // Junk behind the end record: one byte more than an end record's reach, and just within.
  for (size_t junk : {65558, 65535 - 22}) {
    Bytes zip = plain;
    append(zip, Bytes(junk, 0x20));
    put("junk-" + std::to_string(junk) + "-behind-the-end-record", zip);
  }

  // Names in UTF-8: a Unicode path field naming another name than the stored one (SETUP.EXE
  // for liesmich2.txt; its CRC matches, so the tools show SETUP.EXE), one whose CRC does not
  // match (ignored), and the UTF-8 flag with names code page 1252 has, lacks and can't read.
  {
    forged::Entry setup = EntryOf("liesmich2.txt", good, Encode(good, 8));
    setup.centralExtra = kit::UnicodePathField("liesmich2.txt", "SETUP.EXE");
    forged::Entry umlaut = forged::Stored("gruesse.txt", good);
    umlaut.centralExtra = kit::UnicodePathField("gruesse.txt", "Gr\xC3\xBC\xC3\x9F" "e.txt");
    forged::Entry wrong = forged::Stored("falsch.txt", good);
    wrong.centralExtra = kit::UnicodePathField("anders.txt", "SETUP.EXE");
    put("unicode-path-names-another-name", behind(forged::Write(image, {setup, umlaut, wrong})));
    forged::Entry localOnly = forged::Stored("liesmich2.txt", good);
    localOnly.localExtra = kit::UnicodePathField("liesmich2.txt", "SETUP.EXE");
    put("unicode-path-in-the-local-header-only", behind(forged::Write(image, {localOnly})));

    std::vector<forged::Entry> utf8;
    for (const char* name : {"Gr\xC3\xBC\xC3\x9F" "e/\xC3\x9C" "bersicht \xE2\x82\xAC.txt",  // cp1252 has them
                             "\xE6\x97\xA5\xE6\x9C\xAC.txt",                              // it has not
                             "kaputt\xC3(.txt", "lang\xC0\xAF.txt"}) {                     // not UTF-8
      forged::Entry e = forged::Stored(name, good);
      e.flags = 0x0800;
      utf8.push_back(e);
    }
    put("utf8-flag-names", behind(forged::Write(image, utf8)));
    put("utf8-flag-name-cp1252", behind(forged::Write(image, {utf8[0]})));
  }

  // The local header names evil.exe where the central record says good.txt; and one where
  // only the method differs, and one whose CRC differs.
  {
    forged::Entry evil = forged::Stored("good.txt", good);
    evil.localName = "evil.exe";
    put("local-header-names-evil-exe", behind(forged::Write(image, {evil})));
    forged::Entry sizes = forged::Stored("good.txt", good);
    sizes.localUncompressedOverride = good.size() + 1;
    put("local-header-with-another-size", behind(forged::Write(image, {sizes})));
  }

  // 40 central records naming one local header: all under its name, and under 40 names.
  for (bool sameName : {true, false}) {
    forged::Entry e = forged::Stored("eins.txt", good);
    Bytes zip = forged::LocalRecord(e);
    append(zip, good);
    uint32_t directory = first + (uint32_t)zip.size();
    size_t before = zip.size();
    for (int i = 0; i < 40; i++) {
      forged::Entry c = e;
      if (!sameName) c.name = "kopie" + std::to_string(i) + ".txt";
      append(zip, forged::CentralRecord(c, first));
    }
    append(zip, forged::EndRecord(40, (uint32_t)(zip.size() - before), directory));
    put(sameName ? "forty-central-records-one-local-header" : "forty-names-one-local-header", zip);
  }

  // A deflated entry whose first match reaches before the entry's first byte, into the
  // previous entry's output still in the window; its CRC is what such a copy would give.
  {
    const Bytes secret = Text("Geheimnis: 0815\r\n");
    // Fixed-code block: length 10 (code 264), distance 10 (code 6, one extra bit 1), then
    // the end of the block; Huffman codes go in from their first bit, the rest LSB first.
    std::vector<int> bits;
    auto code = [&](uint32_t value, int length) {
      for (int i = length - 1; i >= 0; i--) bits.push_back((value >> i) & 1);
    };
    auto extra = [&](uint32_t value, int length) {
      for (int i = 0; i < length; i++) bits.push_back((value >> i) & 1);
    };
    extra(1, 1);            // last block
    extra(1, 2);            // fixed codes
    code(264 - 256, 7);     // length 10
    code(6, 5);             // distances 9-12
    extra(1, 1);            // 10
    code(0, 7);             // end of block
    Bytes stream((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++) stream[i / 8] |= (uint8_t)(bits[i] << (i % 8));
    Bytes leaked(secret.end() - 10, secret.end());
    forged::Entry copy;
    copy.name = "kopie.txt";
    copy.method = 8;
    copy.data = stream;
    copy.uncompressedSize = 10;
    copy.crc = forged::Crc32(leaked.data(), leaked.size());
    put("deflate-distance-before-the-entry",
        behind(forged::Write(image, {forged::Stored("geheim.txt", secret), copy})));
    put("deflate-distance-before-the-first-entry", behind(forged::Write(image, {copy})));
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
  OneArchiveSeeds(image, out);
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
