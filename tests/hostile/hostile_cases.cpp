// The rows of the hostile table.
#include "tests/hostile/hostile_cases.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "builder/encoders.h"
#include "tests/hostile/deflate_streams.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/raw_deflate.h"
#include "tests/support/zip_layout.h"

namespace hostile {
namespace {

using kit::Text;
using forged::Entry;
using namespace ziplayout;

Entry Deflated(const std::string& name, const Bytes& content) { return kit::Compressed(name, content, 8, 0, {9, 8}); }

const Bytes text = Text("Ein Text, der sich gut packen laesst. Ein Text, der sich gut packen laesst.");
Entry Good() { return forged::Stored("gut.txt", Text("gut")); }
Entry After() { return forged::Stored("danach.txt", Text("danach")); }

const std::string good = FileLine("gut.txt", Text("gut"));
const std::string after = FileLine("danach.txt", Text("danach"));

Bytes Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return Text(all);
}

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
  Bytes central = SignatureBytes(CentralSignature), local = SignatureBytes(LocalSignature);
  for (int i = 0; i < 5000; i++) {
    data.insert(data.end(), central.begin(), central.end());
    data.insert(data.end(), local.begin(), local.end());
  }
  return data;
}

Bytes Fixture(const std::string& path) {
  Bytes bytes = kit::ReadFile(KORVALIN_FIXTURES "/" + path);
  if (bytes.empty()) std::abort();
  return bytes;
}

// An entry of a ZIP file made by another tool, its compressed stream as that tool wrote it.
Entry Member(const Bytes& zip, const std::string& name) {
  size_t end;
  for (size_t p : kit::CentralRecords(zip, end)) {
    if (std::string((const char*)&zip[p + CentralEntrySize], Get16(zip, p + CentralNameLength)) != name) continue;
    Entry e;
    e.name = name;
    e.flags = (uint16_t)(Get16(zip, p + CentralFlags) & 6);
    e.method = (uint16_t)Get16(zip, p + CentralMethod);
    e.crc = Get32(zip, p + CentralCrc);
    e.uncompressedSize = Get32(zip, p + CentralUncompressedSize);
    size_t data = LocalDataStart(zip, Get32(zip, p + CentralLocalOffset));
    e.data.assign(zip.begin() + (long)data, zip.begin() + (long)(data + Get32(zip, p + CentralCompressedSize)));
    return e;
  }
  std::abort();
}

// The same entry with two bytes inverted at `fraction` of its stream: deep inside a long
// stream, where the decoders' fast loops run, which otherwise see only sound data.
Entry DamagedAt(Entry e, double fraction, const std::string& name) {
  size_t at = (size_t)((double)e.data.size() * fraction);
  e.data[at] ^= 0xFF;
  e.data[at + 1] ^= 0x5A;
  e.name = name;
  return e;
}

// Rows of damaged streams: every one is reported, the good entry after them extracted.
Case DamagedStreams(const char* name, std::function<std::vector<Entry>()> entries, size_t count) {
  Case c{name, [entries] {
           std::vector<Entry> e = entries();
           e.push_back(After());
           return Program(e);
         },
         {}, {}, {after}};
  for (size_t i = 0; i < count; i++) {
    c.answers.push_back(Ok());
    c.answers.push_back(No());
    c.transcript.push_back(DamagedLine());
    c.transcript.push_back(StopLine());
  }
  c.transcript.push_back("exit 0");
  return c;
}

const double damageAt[] = {0.3, 0.6, 0.9};

}  // namespace

std::vector<Case> Cases() {
  const std::string damaged = DamagedLine(), stop = StopLine();
  std::vector<Case> c;

  c.push_back({"zip64 sentinel sizes", [] {
                 Entry e = forged::Stored("gross.bin", Text("0123456789"));
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 e.centralCompressedOverride = e.centralUncompressedOverride = 0xFFFFFFFF;
                 e.localExtra = e.centralExtra = Zip64Extra(10, 10);
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // One marker in a central record, behind a sound entry: refused before anything is written.
  c.push_back({"a zip64 marker for one size in a central record", [] {
                 Entry e = forged::Stored("gross.bin", Text("0123456789"));
                 e.centralUncompressedOverride = 0xFFFFFFFF;
                 e.centralExtra = {1, 0, 8, 0, 10, 0, 0, 0, 0, 0, 0, 0};
                 return Program({Good(), e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // Zip64's markers in a local header alone, the real sizes in its Zip64 field and in the
  // central record, as unzip and 7-Zip read it: every entry is written.
  c.push_back({"zip64 markers in a local header", [] {
                 Entry e = forged::Stored("gross.bin", Text("0123456789"));
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 e.localExtra = Zip64Extra(10, 10);
                 return Program({Good(), e, After()});
               },
               {}, {"exit 0"}, {after, FileLine("gross.bin", Text("0123456789")), good}});

  // The same written by Python's zipfile (force_zip64): markers and the Zip64 field in every
  // local header, plain central records.
  c.push_back({"zip64 markers from Python's zipfile", [] {
                 return Behind(kit::ReadFile(KORVALIN_HOSTILE_DATA "/python-force-zip64.zip"));
               },
               {}, {"exit 0"},
               {FileLine("a.txt", Repeated("a.txt", 500)), FileLine("c.bin", Repeated("c.bin", 500)),
                FileLine("sub\\b.txt", Repeated("sub/b.txt", 500))}});

  // The markers without a Zip64 field to give the sizes, or with one that gives others.
  c.push_back({"zip64 markers in a local header without the field", [] {
                 Entry e = forged::Stored("gross.bin", Text("0123456789"));
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});
  c.push_back({"zip64 markers in a local header whose field disagrees", [] {
                 Entry e = forged::Stored("gross.bin", Text("0123456789"));
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 e.localExtra = Zip64Extra(10, 9);
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  // Info-ZIP's zip writing to a pipe: the descriptor in Zip64 form (24 bytes), markers in the
  // local header and a Zip64 field of zeros. No 32-bit reading finds its sizes.
  c.push_back({"zip64 data descriptor", [] {
                 Entry e = forged::Stored("pipe.txt", Text("hello"));
                 e.flags |= FlagDescriptor;
                 e.localCompressedOverride = e.localUncompressedOverride = 0xFFFFFFFF;
                 e.localExtra = Zip64Extra(0, 0);
                 Bytes descriptor = {0x50, 0x4B, 0x07, 0x08};
                 for (int i = 0; i < 4; i++) descriptor.push_back((uint8_t)(e.crc >> (8 * i)));
                 for (int twice = 0; twice < 2; twice++) {
                   descriptor.push_back(5);
                   descriptor.insert(descriptor.end(), 7, 0);
                 }
                 e.data.insert(e.data.end(), descriptor.begin(), descriptor.end());
                 e.centralCompressedOverride = 5;
                 return Program({e, After()});
               },
               {Ok()}, {"box Fehler \"Data-Descriptor nicht gefunden.\" ok error -> ok", "exit 1"}, {}});

  // Go's Zip64 archive: sizes 0xFFFFFFFF with the real ones in the extra field, and the
  // Zip64 end records before the end record.
  c.push_back({"zip64 archive", [] {
                 return Behind(kit::ReadFile(KORVALIN_FIXTURES "/deflate/go-zip64.zip"));
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"record count that lies", [] {
                 forged::Options o;
                 o.recordCountOverride = 40000;
                 return Program({Good(), After()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"central directory offset past the end", [] {
                 forged::Options o;
                 o.centralOffsetOverride = 0xFFFFFF00u;
                 return Program({Good(), After()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {}});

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
                 Entry e = forged::Stored("text.txt", text);
                 e.localCompressedOverride = 5;
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"local compressed size past the end", [] {
                 Entry e = forged::Stored("text.txt", text);
                 e.localCompressedOverride = 1000000;
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"local compressed size that leads back to its own header", [] {
                 Entry e = forged::Stored("a", Text("hallo"));
                 e.localCompressedOverride = 0x100000000ll - LocalHeaderSize - 1;
                 return Program({e, After()});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"local uncompressed size below the central one", [] {
                 Entry e = forged::Stored("text.txt", text);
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
  // as the progress bar reads them. b.bin's local header declares more than its record, so
  // it only adds to the survey's sum and is refused itself.
  c.push_back({"progress past 2 GiB", [] {
                 Entry big = Deflated("a.bin", text);
                 big.localUncompressedOverride = big.centralUncompressedOverride = 0x7FFFFFFF;
                 Entry rest = Deflated("b.bin", text);
                 rest.localUncompressedOverride = 0x80000000u - (int64_t)text.size();
                 Entry small = forged::Stored("c.txt", Bytes(0x11, 'c'));
                 return Program({big, small, rest});
               },
               {Ok(), No(), Ok(), No()}, {damaged, stop, damaged, stop, "exit 0"},
               {FileLine("c.txt", Bytes(0x11, 'c'))}});

  c.push_back({"local and central names disagree", [] {
                 Entry e = forged::Stored("gut.txt", Text("gut"));
                 e.localName = "../../../boese.txt";
                 return Program({e, After()});
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {after}});

  c.push_back({"central name length past the end", [] {
                 Bytes program = Program({Good()});
                 // The last central record (gut.txt, 7 letters) stands right before the end record.
                 size_t at = program.size() - EndRecordSize - (CentralEntrySize + 7) + CentralNameLength;
                 program[at] = 0xFF;
                 program[at + 1] = 0xFF;
                 return program;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"central comment length past the end", [] {
                 Entry e = Good();
                 e.comment = Text("Kommentar");
                 Bytes program = Program({e});
                 // Before the end record: gut.txt's central record with its name and comment.
                 size_t at = program.size() - EndRecordSize - (CentralEntrySize + 7 + 9) + CentralCommentLength;
                 program[at] = 0xFF;
                 program[at + 1] = 0xFF;
                 return program;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  for (bool stored : {false, true}) {
    c.push_back({stored ? "thousands of empty stored blocks" : "thousands of empty fixed blocks", [stored] {
                   Entry e;
                   e.name = "leer.txt";
                   e.method = 8;
                   e.crc = forged::Crc32(text.data(), text.size());
                   e.uncompressedSize = (uint32_t)text.size();
                   e.data = EmptyBlocksThen(20000, stored, text);
                   return Program({e});
                 },
                 {}, {"exit 0"}, {FileLine("leer.txt", text)}});
  }

  c.push_back({"a match that reaches back into the previous entry",
               [] { return Program(kit::MatchIntoThePreviousEntry()); },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {FileLine("a.txt", Bytes(32768, 'A'))}});

  // A local compressed size that wraps the survey's record offset 16 bytes into the
  // header's own name, where a second archive waits that no other reader would show.
  c.push_back({"local size that wraps into its own name", [] {
                 size_t at = Image().size() + LocalHeaderSize + 16;
                 Bytes hidden = forged::Write(Bytes(at, 0), {forged::Stored("versteckt.txt", Text("geheim"))});
                 hidden.erase(hidden.begin(), hidden.begin() + (long)at);
                 std::string name = std::string(16, 'n') + std::string(hidden.begin(), hidden.end());
                 name.resize(152, 'n');
                 Entry e = forged::Stored(name, Text("sichtbar"));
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
                 Entry unnamed = forged::Stored("ungenannt.bin", {});
                 unnamed.localUncompressedOverride = 0xF0000000u;
                 forged::Options o;
                 o.beforeCentral = forged::LocalRecord(unnamed);
                 return Program(e, o);
               },
               {Ok(), No(), Ok(), No(), Ok(), No()}, {damaged, stop, damaged, stop, damaged, stop, "exit 0"},
               {FileLine("a.bin", Bytes(65536, 0))}});

  // The end record: cut after its signature or in its counts, inserted between two central
  // records, followed by another archive, or with another end record in its comment. The
  // end record is checked against the directory before anything is written: whatever is
  // wrong with it, nothing is.
  c.push_back({"end record cut after its signature", [] {
                 Bytes p = Program({Good()});
                 p.resize(p.size() - (EndRecordSize - SignatureSize));  // its signature is left
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"end record cut after its counts", [] {
                 Bytes p = Program({Good()});
                 p.resize(p.size() - (EndRecordSize - EndDirectorySize));  // up to its counts
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"end record between two central records", [] {
                 Bytes p = Program({Good(), After()});
                 Bytes end(p.end() - EndRecordSize, p.end());
                 // The second central record (danach.txt, 10 letters) stands right before the end record.
                 p.insert(p.end() - (long)(EndRecordSize + CentralEntrySize + 10), end.begin(), end.end());
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"another archive behind the end record", [] {
                 Bytes p = Program({Good()});
                 Bytes other = forged::Write(p, {forged::Stored("anderes.txt", Text("anders"))});
                 return other;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"another end record in the comment", [] {
                 forged::Options o;
                 o.archiveComment = forged::EndRecord(0, 0, 0);
                 return Program({Good()}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // A local size too short for the data, where a central record naming the same header as
  // boese.exe and an end record wait: other tools see only gut.txt, whose directory the
  // file's last end record names. Nothing is written.
  c.push_back({"a directory hidden behind a short local size", [] {
                 const Bytes pad = Text("Dies ist nicht gut.\r\n");
                 Bytes data = pad;
                 Bytes hidden = forged::CentralRecord(forged::Stored("boese.exe", pad), (uint32_t)Image().size());
                 // The hidden directory starts behind gut.txt's header, its name (7) and the pad.
                 Bytes end = forged::EndRecord(1, (uint32_t)hidden.size(),
                                                  (uint32_t)(Image().size() + LocalHeaderSize + 7 + pad.size()));
                 data.insert(data.end(), hidden.begin(), hidden.end());
                 data.insert(data.end(), end.begin(), end.end());
                 Entry e = forged::Stored("gut.txt", data);
                 e.localCompressedOverride = (int64_t)pad.size();
                 return Program({e});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"an archive comment", [] {
                 forged::Options o;
                 o.archiveComment = Text("Ein Kommentar zum Archiv");
                 return Program({Good(), After()}, o);
               },
               {}, {"exit 0"}, {after, good}});

  c.push_back({"a descriptor search past thousands of false signatures", [] {
                 Entry e = forged::Stored("falsch.bin", FalseSignatures());
                 e.descriptor = DescriptorSize;
                 return Program({e, After()});
               },
               {}, {"exit 0"}, {after, FileLine("falsch.bin", FalseSignatures())}});
  

  // zlib's streams of a long text (hamlet.txt, 204,908 bytes) at three levels and with
  // fixed codes, each damaged at three depths.
  c.push_back(DamagedStreams("long deflate streams damaged deep inside", [] {
    const Bytes hamlet = Fixture("legacy/raw-streams/hamlet.txt");
    std::vector<Entry> e;
    const int kinds[][2] = {{9, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}};
    for (const auto& kind : kinds) {
      Entry sound = Deflated("x", hamlet);
      sound.data = decodetest::RawDeflate(hamlet, kind[0], 8, kind[1]);
      for (double at : damageAt) {
        e.push_back(DamagedAt(sound, at, "deflate-" + std::to_string(kind[0]) + "-" + std::to_string(kind[1]) +
                                             "-" + std::to_string((int)(at * 100)) + ".txt"));
      }
    }
    return e;
  }, 9));

  // Imploded streams of other tools (a 45 KB program with 4 KB window and two trees, a
  // text with 8 KB window and three trees) and our own of the long text with every flag
  // combination, each damaged deep inside.
  c.push_back(DamagedStreams("long implode streams damaged deep inside", [] {
    std::vector<Entry> e;
    std::vector<Entry> sound = {Member(Fixture("legacy/sharpcompress/Zip.implode.zip"), "EXE/TEST.EXE"),
                                Member(Fixture("legacy/commons-compress/imploding-8Kdict-3trees.zip"), "LICENSE.TXT")};
    const Bytes hamlet = Fixture("legacy/raw-streams/hamlet.txt");
    for (uint16_t flags : {0, 2, 4, 6}) {
      Entry own = Deflated("x", hamlet);
      own.method = 6;
      own.flags = flags;
      own.data = encoders::Implode(hamlet, flags);
      sound.push_back(own);
    }
    int n = 0;
    for (const Entry& s : sound) {
      for (double at : {0.5, 0.85}) {
        e.push_back(DamagedAt(s, at, "implode-" + std::to_string(n) + "-" + std::to_string((int)(at * 100)) + ".bin"));
      }
      n++;
    }
    return e;
  }, 12));
  AddOneArchiveCases(c);
  return c;
}

std::string CaseId(const char* name) {
  std::string id;
  for (const char* p = name; *p; p++) id += std::isalnum((unsigned char)*p) ? *p : '_';
  return id;
}

}  // namespace hostile
