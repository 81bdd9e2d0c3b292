// Rows of the hostile table where one file could be read as two archives: the stub must
// write what unzip, zipfile, bsdtar and 7-Zip list, under the names they show, or nothing.
#include <cstdio>

#include "extract/scan/imagecheck.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/signing/pe_layout.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/zip_layout.h"

namespace hostile {
namespace {

using kit::Text;
using forged::Entry;
using namespace ziplayout;

std::string ErrorLine(const std::string& text) { return "box Fehler \"" + text + "\" ok error -> ok"; }

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

Entry Utf8Named(const std::string& name, const Bytes& content) {
  Entry e = forged::Stored(name, content);
  e.flags = FlagUtf8;
  return e;
}

// The program followed by a certificate table (an 8-byte WIN_CERTIFICATE header, then
// `table`) that the image's headers and checksum claim, as a signing tool leaves it.
Bytes Signed(Bytes program, const Bytes& table) {
  while (program.size() % 8) program.push_back(0);
  uint32_t at = (uint32_t)program.size();
  Append32(program, (uint32_t)(8 + table.size()));
  program.insert(program.end(), {0x00, 0x02, 0x02, 0x00});
  program.insert(program.end(), table.begin(), table.end());
  // The image's own offsets: the test image is no whole PE file, the real stub is one with
  // its headers where these say.
  signing::PeFields fields;
  fields.checksumAt = ImageChecksumOffset;
  fields.certificateAt = ImageCertDirOffset;
  signing::ClaimCertificateTable(program, fields, at, true);
  return program;
}

// An archive of its own whose offsets count from the start of a file in which it begins at
// `at`.
Bytes ArchiveAt(size_t at, const std::vector<Entry>& entries) {
  Bytes archive = forged::Write(Bytes(at, 0), entries);
  archive.erase(archive.begin(), archive.begin() + (long)at);
  return archive;
}

const Bytes gut = Text("gut"), boese = Text("boese"), harmlos = Text("harmlos");

}  // namespace

void AddOneArchiveCases(std::vector<Case>& c) {
  const std::string damaged = DamagedLine(), stop = StopLine();
  const std::string good = FileLine("gut.txt", gut);

  // A signed file: what the certificate table holds is not covered by the signature, and
  // every other tool searches across it for the last end record.
  c.push_back({"a second archive in the certificate table", [] {
                 Bytes program = Program({forged::Stored("boese.txt", boese)});
                 size_t at = (program.size() + 7) / 8 * 8 + 8;
                 return Signed(program, ArchiveAt(at, {forged::Stored("harmlos.txt", harmlos)}));
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"a certificate table without an end record", [] {
                 return Signed(Program({forged::Stored("gut.txt", gut)}), Bytes(3000, 0x30));
               },
               {}, {"exit 0"}, {good}});

  // Other tools do not find an end record behind more than 64 KB, so neither does the stub.
  c.push_back({"a certificate table of more than 64 KB", [] {
                 return Signed(Program({forged::Stored("gut.txt", gut)}), Bytes(0x10000, 0x30));
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // The end record's comment length reads "PK" and the comment starts 05 06: a second end
  // record begins 20 bytes into the first, names the same directory offset and another size.
  c.push_back({"an end record straddled by a second one", [] {
                 forged::Options o;
                 o.archiveComment = Bytes(0x4B50, 0);
                 o.archiveComment[0] = 5, o.archiveComment[1] = 6;
                 Bytes p = Program({forged::Stored("gut.txt", gut)}, o);
                 size_t end = p.size() - o.archiveComment.size() - EndRecordSize;
                 // The inner record's counts, size and offset lie in the comment.
                 size_t inner = end + EndCommentLength;
                 Put16(p, inner + EndEntriesHere, 1);
                 Put16(p, inner + EndEntriesTotal, 1);
                 kit::Add32(p, inner + EndDirectorySize, Get32(p, end + EndDirectorySize) + 40);
                 kit::Add32(p, inner + EndDirectoryOffset, Get32(p, end + EndDirectoryOffset));
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  c.push_back({"an end record whose directory size is wrong", [] {
                 Bytes p = Program({forged::Stored("gut.txt", gut), forged::Stored("b.txt", boese)});
                 kit::Add32(p, p.size() - EndRecordSize + EndDirectorySize, 10);
                 return p;
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // The last central record's comment ends with a Zip64 locator right before the end record:
  // readers that follow it take the directory its Zip64 end record names.
  c.push_back({"a Zip64 locator in front of the end record", [] {
                 Entry e = forged::Stored("gut.txt", gut);
                 e.comment = {0x50, 0x4B, 6, 7};
                 e.comment.resize(20, 0);
                 return Program({e});
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // The tools look back at most 22 + 65,535 bytes from the end: a record further back is
  // one they do not find.
  c.push_back({"65,535 bytes behind the end record", [] {
                 forged::Options o;
                 o.afterEnd = Bytes(0xFFFF, 'x');
                 return Program({forged::Stored("gut.txt", gut)}, o);
               },
               {}, {"exit 0"}, {good}});

  c.push_back({"65,536 bytes behind the end record", [] {
                 forged::Options o;
                 o.afterEnd = Bytes(0x10000, 'x');
                 return Program({forged::Stored("gut.txt", gut)}, o);
               },
               {Ok()}, {damaged, "exit 1"}, {}});

  // Names: the Unicode path field as unzip and 7-Zip show it, when its CRC is the stored
  // name's; the UTF-8 flag; characters that code page 1252 lacks refuse the entry.
  c.push_back({"a Unicode path field that renames SETUP.EXE", [] {
                 Entry e = forged::Stored("SETUP.EXE", harmlos);
                 e.centralExtra = kit::UnicodePathField("SETUP.EXE", "liesmich2.txt");
                 return Program({e});
               },
               {}, {"exit 0"}, {FileLine("liesmich2.txt", harmlos)}});

  c.push_back({"a Unicode path field of another name", [] {
                 Entry e = forged::Stored("gut.txt", gut);
                 e.centralExtra = kit::UnicodePathField("anders.txt", "boese.txt");
                 return Program({e});
               },
               {}, {"exit 0"}, {good}});

  // With the UTF-8 flag the tools show the flagged name and leave the field alone.
  c.push_back({"a Unicode path field beside the UTF-8 flag", [] {
                 Entry e = Utf8Named("gut.txt", gut);
                 e.centralExtra = kit::UnicodePathField("gut.txt", "boese.txt");
                 return Program({e});
               },
               {}, {"exit 0"}, {good}});

  c.push_back({"UTF-8 names", [] {
                 return Program({Utf8Named("Gr\xC3\xBC\xC3\x9F" "e.txt", gut), Utf8Named("\xE2\x82\xAC" "uro/\xC5\x93.txt", boese),
                                 Utf8Named("pfeil\xE2\x86\x92.txt", gut), Utf8Named("\xC0\xAF" "boese.txt", boese),
                                 Utf8Named("emoji\xF0\x9F\x98\x80.txt", gut), Utf8Named("halb\xC3.txt", gut),
                                 forged::Stored("danach.txt", harmlos)});
               },
               {Ok(), No(), Ok(), No(), Ok(), No(), Ok(), No()},
               {ErrorLine("Die Datei kann nicht geschrieben werden."), stop,
                ErrorLine("Die Datei kann nicht geschrieben werden."), stop,
                ErrorLine("Die Datei kann nicht geschrieben werden."), stop,
                ErrorLine("Die Datei kann nicht geschrieben werden."), stop, "exit 0"},
               {FileLine("Gr\xC3\xBC\xC3\x9F" "e.txt", gut), FileLine("danach.txt", harmlos), FileLine("\xE2\x82\xAC" "uro\\\xC5\x93.txt", boese)}});

  // A local header that names another file, with another method and flags, than its record:
  // readers that stream the local headers would show that one.
  c.push_back({"a local header of another name", [] {
                 Entry e = forged::Stored("gut.txt", gut);
                 e.localName = "boese.exe";
                 Bytes p = Program({e, forged::Stored("danach.txt", harmlos)});
                 return p;
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {FileLine("danach.txt", harmlos)}});

  c.push_back({"a local header whose flags differ", [] {
                 Bytes p = Program({forged::Stored("gut.txt", gut), forged::Stored("danach.txt", harmlos)});
                 p[Image().size() + 6] |= 0x02;
                 return p;
               },
               {Ok(), No()}, {damaged, stop, "exit 0"}, {FileLine("danach.txt", harmlos)}});

  // Forty central records name the one local header of bomb.bin: only its own record agrees.
  Case bombs{"forty central records naming one local header", [] {
               std::vector<Entry> e = {forged::Stored("bomb.bin", boese)};
               for (int i = 0; i < 40; i++) {
                 char name[16];
                 std::snprintf(name, sizeof name, "bomb%02d.bin", i);
                 Entry again = forged::Stored(name, boese);
                 again.omitLocal = true;
                 again.centralOffsetOverride = (int64_t)Image().size();
                 e.push_back(again);
               }
               return Program(e);
             },
             {}, {}, {FileLine("bomb.bin", boese)}};
  for (int i = 0; i < 40; i++) {
    bombs.answers.push_back(Ok());
    bombs.answers.push_back(No());
    bombs.transcript.push_back(damaged);
    bombs.transcript.push_back(stop);
  }
  bombs.transcript.push_back("exit 0");
  c.push_back(bombs);
}

}  // namespace hostile
