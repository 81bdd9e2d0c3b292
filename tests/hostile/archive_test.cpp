// Crafted archives, one table row each with the transcript and the files it must leave:
// what lies about sizes, offsets, counts and names, or repeats itself without end, is
// reported where the walk meets it, and nothing but complete, verified files remains.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/hostile/deflate_streams.h"
#include "tests/hostile/hostile_run.h"
#include "tests/support/raw_deflate.h"

namespace hostile {
namespace {

using zipwriter::Entry;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RawDeflate(const Bytes& in) { return decodetest::RawDeflate(in, 9, 8); }

Entry Deflated(const std::string& name, const Bytes& content) {
  Entry e;
  e.name = name;
  e.method = 8;
  e.crc = zipwriter::Crc32(content.data(), content.size());
  e.uncompressedSize = (uint32_t)content.size();
  e.data = RawDeflate(content);
  return e;
}

const Bytes text = Text("Ein Text, der sich gut packen laesst. Ein Text, der sich gut packen laesst.");
Entry Good() { return zipwriter::Stored("gut.txt", Text("gut")); }
Entry After() { return zipwriter::Stored("danach.txt", Text("danach")); }

std::string FileLine(const std::string& name, const Bytes& content) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", (unsigned)crc32(0, content.data(), (uInt)content.size()));
  return name + " " + std::to_string(content.size()) + " " + crc;
}
const std::string good = FileLine("gut.txt", Text("gut"));
const std::string after = FileLine("danach.txt", Text("danach"));

// Zip64's extended sizes: tag 1, the uncompressed and compressed size in 8 bytes each.
Bytes Zip64Extra(uint64_t uncompressed, uint64_t compressed) {
  Bytes extra = {1, 0, 16, 0};
  for (int i = 0; i < 8; i++) extra.push_back((uint8_t)(uncompressed >> (8 * i)));
  for (int i = 0; i < 8; i++) extra.push_back((uint8_t)(compressed >> (8 * i)));
  return extra;
}

// Data full of central and local signatures that an entry with a descriptor must be
// searched past, one by one.
Bytes FalseSignatures() {
  Bytes data;
  for (int i = 0; i < 5000; i++) {
    for (uint8_t b : {0x50, 0x4B, 0x01, 0x02, 0x50, 0x4B, 0x03, 0x04}) data.push_back(b);
  }
  return data;
}

struct Case {
  const char* name;
  std::function<Bytes()> program;
  std::vector<host::Action> answers;
  std::vector<std::string> transcript;  // after the dialogs every run starts with
  std::vector<std::string> tree;        // below D:\Ziel
};

std::vector<Case> Cases() {
  const std::string damaged = DamagedLine(), stop = StopLine();
  std::vector<Case> c;

  c.push_back({"zip64 sentinel sizes", [] {
                 Entry e = zipwriter::Stored("gross.bin", Text("0123456789"));
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 e.centralCompressedOverride = e.centralUncompressedOverride = 0xFFFFFFFF;
                 e.localExtra = e.centralExtra = Zip64Extra(10, 10);
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // Go's Zip64 archive: sizes 0xFFFFFFFF with the real ones in the extra field, and the
  // Zip64 end records before the end record.
  c.push_back({"zip64 archive", [] {
                 std::ifstream in(KORVALIN_FIXTURES "/deflate/go-zip64.zip", std::ios::binary);
                 return Behind(Bytes(std::istreambuf_iterator<char>(in), {}));
               },
               {Ok(), No(), Ok()}, {damaged, stop, damaged, "exit 1"}, {}});

  c.push_back({"record count that lies", [] {
                 zipwriter::Options o;
                 o.recordCountOverride = 40000;
                 return Program({Good(), After()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {after, good}});

  c.push_back({"central directory offset past the end", [] {
                 zipwriter::Options o;
                 o.centralOffsetOverride = 0xFFFFFF00u;
                 return Program({Good(), After()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {after, good}});

  c.push_back({"local header offset past the end", [] {
                 Entry e = Good();
                 e.centralOffsetOverride = 0x7FFFFFF0;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"local header offset before the file", [] {
                 Entry e = Good();
                 e.centralOffsetOverride = 0xFFFFFFF0u;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"local header offset into the program image", [] {
                 Entry e = Good();
                 e.centralOffsetOverride = 64;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"central compressed size too large", [] {
                 Entry e = Deflated("text.txt", text);
                 e.centralCompressedOverride = (int64_t)e.data.size() + 10;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"central compressed size too small", [] {
                 Entry e = Deflated("text.txt", text);
                 e.centralCompressedOverride = (int64_t)e.data.size() - 3;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"central uncompressed size too large", [] {
                 Entry e = Deflated("text.txt", text);
                 e.centralUncompressedOverride = text.size() + 1;
                 e.localUncompressedOverride = text.size() + 1;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"central uncompressed size too small", [] {
                 Entry e = Deflated("text.txt", text);
                 e.centralUncompressedOverride = text.size() - 1;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"local compressed size too small", [] {
                 Entry e = zipwriter::Stored("text.txt", text);
                 e.localCompressedOverride = 5;
                 return Program({e, After()});
               },
               {}, {"exit 0"}, {after, FileLine("text.txt", text)}});

  c.push_back({"local compressed size past the end", [] {
                 Entry e = zipwriter::Stored("text.txt", text);
                 e.localCompressedOverride = 1000000;
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"local compressed size that leads back to its own header", [] {
                 Entry e = zipwriter::Stored("a", Text("hallo"));
                 e.localCompressedOverride = 0x100000000ll - 30 - 1;
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"local uncompressed size below the central one", [] {
                 Entry e = zipwriter::Stored("text.txt", text);
                 e.localUncompressedOverride = 3;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  // Each declares 2 GiB - 1 and fails after a flush of 32 KB or more: the bytes counted as
  // done pass 2^31.
  c.push_back({"2 GiB entries that pass the survey and fail", [] {
                 std::vector<Entry> e;
                 for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
                   Entry big = Deflated(name, Bytes(40000, 'x'));
                   big.localUncompressedOverride = big.centralUncompressedOverride = 0x7FFFFFFF;
                   e.push_back(big);
                 }
                 e.push_back(After());
                 return Program(e);
               },
               {Ok(), No(), Ok(), No(), Ok(), No()}, {damaged, stop, damaged, stop, damaged, stop, "exit 0"}, {after}});

  // 0x7FFFFFFF + 0x11 bytes done of 0xFFFFFFFF in all: past 2 GiB both counts turn negative
  // as the progress bar reads them.
  c.push_back({"progress past 2 GiB", [] {
                 Entry big = Deflated("a.bin", text);
                 big.localUncompressedOverride = big.centralUncompressedOverride = 0x7FFFFFFF;
                 Entry rest = Deflated("b.bin", text);
                 rest.localUncompressedOverride = 0x80000000u - (int64_t)text.size();
                 Entry small = zipwriter::Stored("c.txt", Bytes(0x11, 'c'));
                 return Program({big, small, rest});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"},
               {FileLine("b.bin", text), FileLine("c.txt", Bytes(0x11, 'c'))}});

  c.push_back({"local and central names disagree", [] {
                 Entry e = zipwriter::Stored("gut.txt", Text("gut"));
                 e.localName = "../../../boese.txt";
                 return Program({e, After()});
               },
               {}, {"exit 0"}, {after, good}});

  c.push_back({"central name length past the end", [] {
                 Bytes program = Program({Good()});
                 // The last central record's name length, 46 + 7 + 22 bytes before the end.
                 size_t at = program.size() - 22 - (46 + 7) + 28;
                 program[at] = 0xFF;
                 program[at + 1] = 0xFF;
                 return program;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"central comment length past the end", [] {
                 Entry e = Good();
                 e.comment = Text("Kommentar");
                 Bytes program = Program({e});
                 size_t at = program.size() - 22 - (46 + 7 + 9) + 32;
                 program[at] = 0xFF;
                 program[at + 1] = 0xFF;
                 return program;
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"thousands of empty fixed blocks", [] {
                 Entry e;
                 e.name = "leer.txt";
                 e.method = 8;
                 e.crc = zipwriter::Crc32(text.data(), text.size());
                 e.uncompressedSize = (uint32_t)text.size();
                 e.data = EmptyBlocksThen(20000, false, text);
                 return Program({e});
               },
               {}, {"exit 0"}, {FileLine("leer.txt", text)}});

  c.push_back({"thousands of empty stored blocks", [] {
                 Entry e;
                 e.name = "leer.txt";
                 e.method = 8;
                 e.crc = zipwriter::Crc32(text.data(), text.size());
                 e.uncompressedSize = (uint32_t)text.size();
                 e.data = EmptyBlocksThen(20000, true, text);
                 return Program({e});
               },
               {}, {"exit 0"}, {FileLine("leer.txt", text)}});

  // A local compressed size that wraps the survey's record offset 16 bytes into the
  // header's own name, where a second archive waits that no other reader would show.
  c.push_back({"local size that wraps into its own name", [] {
                 size_t at = Image().size() + 30 + 16;
                 Bytes hidden = zipwriter::Write(Bytes(at, 0), {zipwriter::Stored("versteckt.txt", Text("geheim"))});
                 hidden.erase(hidden.begin(), hidden.begin() + (long)at);
                 std::string name = std::string(16, 'n') + std::string(hidden.begin(), hidden.end());
                 name.resize(152, 'n');
                 Entry e = zipwriter::Stored(name, Text("sichtbar"));
                 e.localCompressedOverride = 0xFFFFFF78u;
                 return Program({e});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // A header that no central record names declares nearly 4 GiB; then several central
  // records name the one small stream. Each surveyed header is extracted once at most.
  c.push_back({"central records that share a stream behind an unnamed huge header", [] {
                 Entry first = Deflated("a.bin", Bytes(65536, 0));
                 std::vector<Entry> e = {first};
                 for (const char* name : {"b.bin", "c.bin", "d.bin"}) {
                   Entry again = Deflated(name, Bytes(65536, 0));
                   again.omitLocal = true;
                   again.centralOffsetOverride = (int64_t)Image().size();
                   e.push_back(again);
                 }
                 Entry unnamed = zipwriter::Stored("ungenannt.bin", {});
                 unnamed.localUncompressedOverride = 0xF0000000u;
                 zipwriter::Options o;
                 o.beforeCentral = zipwriter::LocalRecord(unnamed);
                 return Program(e, o);
               },
               {Ok(), No(), Ok(), No(), Ok(), No()}, {damaged, stop, damaged, stop, damaged, stop, "exit 0"},
               {FileLine("a.bin", Bytes(65536, 0))}});

  // The end record: cut after its signature or in its counts, inserted between two central
  // records, followed by another archive, or with another end record in its comment. The
  // entries before it are written; then the archive is damaged.
  c.push_back({"end record cut after its signature", [] {
                 Bytes p = Program({Good()});
                 p.resize(p.size() - 18);
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"end record cut after its counts", [] {
                 Bytes p = Program({Good()});
                 p.resize(p.size() - 10);
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"end record between two central records", [] {
                 Bytes p = Program({Good(), After()});
                 Bytes end(p.end() - 22, p.end());
                 // The second central record begins 46 + 10 + 22 bytes before the end.
                 p.insert(p.end() - 22 - 46 - 10, end.begin(), end.end());
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"another archive behind the end record", [] {
                 Bytes p = Program({Good()});
                 Bytes other = zipwriter::Write(p, {zipwriter::Stored("anderes.txt", Text("anders"))});
                 return other;
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"another end record in the comment", [] {
                 zipwriter::Options o;
                 o.archiveComment = zipwriter::EndRecord(0, 0, 0);
                 return Program({Good()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {good}});

  c.push_back({"an archive comment", [] {
                 zipwriter::Options o;
                 o.archiveComment = Text("Ein Kommentar zum Archiv");
                 return Program({Good(), After()}, o);
               },
               {}, {"exit 0"}, {after, good}});

  c.push_back({"a descriptor search past thousands of false signatures", [] {
                 Entry e = zipwriter::Stored("falsch.bin", FalseSignatures());
                 e.descriptor = 16;
                 return Program({e, After()});
               },
               {}, {"exit 0"}, {after, FileLine("falsch.bin", FalseSignatures())}});
  return c;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostileArchive : public ::testing::TestWithParam<Case> {};

TEST_P(HostileArchive, EndsAsExpected) {
  const Case& c = GetParam();
  Outcome out = RunProgram(c.program(), c.answers);
  EXPECT_EQ(out.transcript, c.transcript);
  std::vector<std::string> files;
  for (const std::string& line : out.tree) {
    if (line.back() != '\\') files.push_back(line);
  }
  EXPECT_EQ(files, c.tree);
  EXPECT_NE(out.status, 2);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; p++) name += std::isalnum((unsigned char)*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace hostile
