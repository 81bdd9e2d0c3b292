// mksfx --from-zip: archives made by other tools wrapped behind the stub, read by every
// general archiver and by our own --test; what the extractor cannot handle refused up front.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/support/forged_zip.h"
#include "tests/support/raw_deflate.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;
using mksfxtest::Mksfx;

const std::string Fixtures = KORVALIN_FIXTURES;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// mksfx -q --from-zip `in` behind the stand-in stub, into folder/paket.exe.
foreign::Result Wrap(const scratch::Folder& folder, const std::string& in, const std::string& environment = "") {
  return Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " --from-zip " + Quote(in) + " -o " +
                   Quote(folder / "paket.exe"),
               environment);
}

// folder/in.zip as Python's zipfile writes it: `script` gets the path as sys.argv[1].
int PythonZip(const scratch::Folder& folder, const std::string& script) {
  return foreign::Run("python3 -c " + Quote(script) + " " + Quote(folder / "in.zip")).status;
}

class WrapsForeignArchive : public testing::TestWithParam<const char*> {};

TEST_P(WrapsForeignArchive, KeepsEveryEntryAndPassesEveryReader) {
  scratch::Folder folder;
  std::string in = Fixtures + GetParam(), out = folder / "paket.exe";
  foreign::Result run = Wrap(folder, in);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(foreign::Complaints(out), "");
  foreign::Result before = foreign::PythonListing(in), after = foreign::PythonListing(out);
  // zipfile cannot decode the legacy methods; the listing of names, CRCs and sizes still must agree.
  EXPECT_EQ(mksfxtest::CrcAndSize(after.output), mksfxtest::CrcAndSize(before.output));
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WrapsForeignArchive,
    testing::Values("deflate/go-test.zip", "deflate/go-dd.zip", "deflate/go-go-no-datadesc-sig.zip",
                    "deflate/go-go-with-datadesc-sig.zip", "deflate/go-subdir.zip", "deflate/go-unix.zip",
                    "deflate/go-winxp.zip", "deflate/go-crc32-not-streamed.zip", "deflate/go-time-7zip.zip",
                    "deflate/go-time-infozip.zip", "deflate/go-time-winrar.zip", "deflate/go-test-trailing-junk.zip",
                    "deflate/dotnet-prepended.zip", "deflate/dotnet-appended.zip",
                    "deflate/dotnet-emptydir.zip", "deflate/dotnet-small.zip",
                    "deflate/sharpcompress-Zip.none.datadescriptors.zip", "legacy/commons-compress/SHRUNK.ZIP",
                    "legacy/commons-compress/imploding-4Kdict-2trees.zip",
                    "legacy/commons-compress/imploding-8Kdict-3trees.zip", "legacy/sharpcompress/Zip.shrink.zip",
                    "legacy/sharpcompress/Zip.reduce1.zip",
                    "legacy/sharpcompress/Zip.reduce4.zip", "legacy/zip2/reduce.zip", "legacy/hwzip/implode.zip"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      for (char& c : name) {
        if (!isalnum((unsigned char)c)) c = '_';
      }
      return name;
    });

// Zip64 archives whose sizes and offsets all fit 32 bits, as Info-ZIP's zip and Go write
// them: read through their Zip64 end records and fields, and wrapped as a plain archive that
// every reader and our own --test take, with the same content. Where the only Zip64 fields
// are in local headers (Python's zipfile, zip writing to a pipe), the directory is a plain
// one, which the extractor's walk is asked about as for any plain archive.
struct Zip64Case {
  const char* title;
  std::string command;  // run in the scratch folder, writes in.zip there
  // Only local Zip64 fields, in a plain directory: the extractor's walk is asked about the
  // archive as it stands, as for any plain one; where it refuses it, so does --from-zip,
  // with these words.
  const char* refused = nullptr;
  bool zip64Directory = true;  // a Zip64 end record or central Zip64 fields
};

void PrintTo(const Zip64Case& c, std::ostream* os) { *os << c.title; }

class WrapsZip64ThatFits : public testing::TestWithParam<Zip64Case> {};

TEST_P(WrapsZip64ThatFits, AsAPlainArchive) {
  scratch::Folder folder;
  scratch::WriteFile(folder / "a.txt", scratch::Prose(30000, 7));
  ASSERT_EQ(foreign::Run("cd " + Quote(folder.path()) + " && " + GetParam().command).status, 0);
  std::string in = folder / "in.zip", out = folder / "paket.exe";
  foreign::Result run = Wrap(folder, in);
  if (GetParam().refused) {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, GetParam().refused)) << run.output;
    return;
  }
  if (GetParam().zip64Directory) {
    ASSERT_TRUE(Contains(Mksfx("--list " + Quote(in)).output, "Zip64 records")) << "not a Zip64 archive";
  }
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(foreign::Complaints(out), "");
  EXPECT_EQ(mksfxtest::CrcAndSize(foreign::PythonListing(out).output),
            mksfxtest::CrcAndSize(foreign::PythonListing(in).output));
  foreign::Result list = Mksfx("--list " + Quote(out));
  EXPECT_FALSE(Contains(list.output, "Zip64")) << list.output;
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
  // unzip gives back the content as it went in.
  ASSERT_EQ(foreign::Run("cd " + Quote(folder.path()) + " && mkdir x && unzip -q -d x " + Quote(out)).status, 0);
  for (const auto& entry : fs::directory_iterator(folder / "x")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(scratch::ReadFile(entry.path().string()), name == "-" ? scratch::ReadFile(folder / "seq.txt")
                                                                      : scratch::ReadFile(folder / name))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WrapsZip64ThatFits,
    testing::Values(Zip64Case{"zip_fz", "seq 1 3000 > b.txt && zip -q -fz in.zip a.txt b.txt"},
                    // zip cannot know the size of what it reads from standard input: Zip64 fields, always.
                    Zip64Case{"zip_from_stdin", "seq 1 10000 > seq.txt && zip -q in.zip - < seq.txt"},
                    Zip64Case{"zip_fz_from_stdin", "seq 1 10000 > seq.txt && zip -q -fz -0 in.zip - < seq.txt"},
                    // Zip64 fields in the local headers only: zipfile writes the plain directory.
                    Zip64Case{"python_force_zip64",
                              "python3 -c \"import zipfile\n"
                              "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "  z.write('a.txt')\n"
                              "  with z.open('b.txt', 'w', force_zip64=True) as f: f.write(open('a.txt', 'rb').read()[::-1])\n"
                              "open('b.txt', 'wb').write(open('a.txt', 'rb').read()[::-1])\"",
                              nullptr, false},
                    // zip writing to a pipe: local Zip64 fields and a Zip64 descriptor behind the data,
                    // which the extractor does not find.
                    Zip64Case{"zip_to_a_pipe", "seq 1 10000 | zip -q - - | cat > in.zip", "Data-Descriptor nicht gefunden."},
                    Zip64Case{"go_fixture", "cp " + Quote(Fixtures + "deflate/go-zip64.zip") + " in.zip && printf "
                                            "'This small file is in ZIP64 format.\\n' > README"}),
    [](const testing::TestParamInfo<Zip64Case>& info) { return std::string(info.param.title); });

TEST(FromZip, WrapsWhatInfoZipMakes) {
  scratch::Folder folder;
  auto files = mksfxtest::MixedTree();
  mksfxtest::MakeTree(folder / "src", files);
  ASSERT_EQ(foreign::Run("cd " + Quote(folder / "src") + " && zip -q -r -9 ../in.zip .").status, 0);
  std::string out = folder / "paket.exe";
  ASSERT_EQ(Wrap(folder, folder / "in.zip").status, 0);
  EXPECT_EQ(foreign::Complaints(out), "");
  // zip writes no entry for the top folder itself; everything else is the tree.
  EXPECT_EQ(mksfxtest::CrcAndSize(foreign::PythonListing(out).output), mksfxtest::CrcAndSizeLines(files));
  EXPECT_EQ(Mksfx("--test " + Quote(out)).status, 0);
  // SOURCE_DATE_EPOCH clamps the times taken over from the archive as well.
  ASSERT_EQ(Wrap(folder, folder / "in.zip", "SOURCE_DATE_EPOCH=1000000000")
                .status,
            0);
  foreign::Result list = Mksfx("--list " + Quote(out));
  size_t clamped = 0;
  for (size_t at = list.output.find("2001-09-09 01:46:40"); at != std::string::npos; at = list.output.find("2001-09-09 01:46:40", at + 1)) clamped++;
  EXPECT_EQ(clamped, 10u) << list.output;
}

// bsdtar's usual call names everything "./...": stored and extracted without the "./", and
// the entry "./" itself (the destination) is not stored at all.
TEST(FromZip, TarNamesLoseTheirDotFolder) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Bytes("eins")}, {"sub/b.txt", scratch::Bytes("zwei")}});
  ASSERT_EQ(foreign::Run("bsdtar -c --format zip -f " + Quote(folder / "in.zip") + " -C " + Quote(folder / "src") + " .").status, 0);
  ASSERT_TRUE(Contains(foreign::PythonListing(folder / "in.zip").output, "./sub/b.txt"));
  std::string out = folder / "paket.exe";
  foreign::Result run = Wrap(folder, folder / "in.zip");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(foreign::Complaints(out), "");
  foreign::Result list = Mksfx("--list " + Quote(out));
  EXPECT_TRUE(Contains(list.output, "  sub/b.txt\n")) << list.output;
  EXPECT_TRUE(Contains(list.output, "  sub/\n")) << list.output;
  EXPECT_FALSE(Contains(list.output, "./")) << list.output;
  EXPECT_EQ(Mksfx("--test " + Quote(out)).status, 0);

  std::string sfxrun = mksfxtest::Sfxrun();
  if (sfxrun.empty()) GTEST_SKIP() << "no native runner built; extraction not checked";
  std::string root = folder / "root";
  fs::create_directories(root + "/c/Temp");
  scratch::WriteFile(folder / "scenario.txt", "dest set \"C:\\Ziel\"\ndest extract\n");
  foreign::Result extract = foreign::Run(Quote(sfxrun) + " --scenario " + Quote(folder / "scenario.txt") + " --root " +
                                         Quote(root) + " " + Quote(out));
  ASSERT_EQ(extract.status, 0) << extract.output;
  EXPECT_TRUE(Contains(extract.output, "exit 0")) << extract.output;
  EXPECT_EQ(scratch::ReadFile(root + "/c/Ziel/a.txt"), scratch::Bytes("eins"));
  EXPECT_EQ(scratch::ReadFile(root + "/c/Ziel/sub/b.txt"), scratch::Bytes("zwei"));
  EXPECT_FALSE(fs::exists(root + "/c/Ziel/NONAME"));
}

TEST(FromZip, Utf8NamesBecomeCodePage850) {
  scratch::Folder folder;
  // zipfile flags every name that is not ASCII as UTF-8.
  ASSERT_EQ(PythonZip(folder, "import zipfile, sys\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    z.writestr('Größe/Übung.txt', 'ä' * 1000)\n"
                              "    z.writestr('plain.txt', 'plain')\n"),
            0);
  std::string out = folder / "paket.exe";
  ASSERT_EQ(Wrap(folder, folder / "in.zip").status, 0);
  std::string listing = foreign::PythonListing(out).output;
  EXPECT_TRUE(Contains(listing, "Größe/Übung.txt 8 0 ")) << listing;  // read as code page 850, no UTF-8 flag
  std::vector<uint8_t> file = scratch::ReadFile(out);
  std::string bytes(file.begin(), file.end());
  EXPECT_TRUE(Contains(bytes, "Gr\x94\xE1" "e/\x9A" "bung.txt"));
  EXPECT_EQ(foreign::Complaints(out), "");
}

struct Refusal {
  const char* title;
  std::function<std::string(const scratch::Folder&)> input;  // path of the archive to wrap
  const char* words;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.title; }

class RefusesUpFront : public testing::TestWithParam<Refusal> {};

TEST_P(RefusesUpFront, NamingTheEntryAndWritingNothing) {
  scratch::Folder folder;
  std::string stub = mksfxtest::JunkStub(folder, 200000);
  std::string in = GetParam().input(folder), out = folder / "paket.exe";
  foreign::Result run = Mksfx("--stub " + Quote(stub) + " --from-zip " + Quote(in) + " -o " + Quote(out));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.rfind("mksfx: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().words)) << run.output;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string().find("paket"), std::string::npos) << entry.path();
  }
}

std::string Fixture(const char* name) { return Fixtures + name; }

// folder/in.zip from `zip -fz` of a small file, then changed by a Python statement on the
// bytes `d` (the Zip64 end record at `z64`, the central record at `c`).
std::string Zip64Patched(const scratch::Folder& f, const char* change) {
  scratch::WriteFile(f / "a.txt", scratch::Prose(3000, 1));
  EXPECT_EQ(foreign::Run("cd " + Quote(f.path()) + " && zip -q -fz in.zip a.txt").status, 0);
  std::string script = std::string("import struct, sys\n"
                                   "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                                   "z64 = d.rfind(b'PK\\x06\\x06'); c = d.rfind(b'PK\\x01\\x02')\n") +
                       change + "\nopen(sys.argv[1], 'wb').write(d)\n";
  EXPECT_EQ(PythonZip(f, script), 0);
  return f / "in.zip";
}
// The central record's Zip64 field (behind the name and the time fields zip writes first)
// states 5 GiB for the uncompressed size.
const char* const Zip64SizeOf5Gib =
    "n, e = struct.unpack_from('<HH', d, c + 28)\n"
    "x = d[c + 46 + n:c + 46 + n + e]; i = x.find(b'\\x01\\x00\\x08\\x00')\n"
    "struct.pack_into('<Q', d, c + 46 + n + i + 4, 5 << 30)";
// The Zip64 end record counts two entries where the plain one counts one.
const char* const Zip64CountOf2 = "struct.pack_into('<QQ', d, z64 + 24, 2, 2)";

std::string Written(const scratch::Folder& f, const std::vector<forged::Entry>& entries) {
  scratch::WriteFile(f / "in.zip", forged::Write({}, entries));
  return f / "in.zip";
}

// Two stored entries just under 2 GiB each in a sparse file: sound as an archive, but with a
// stub in front the result would pass 4 GiB.
std::string NearlyFourGigabytes(const scratch::Folder& f) {
  const uint32_t size = 0x7FFF0000u;
  std::vector<uint8_t> headers[2];
  std::vector<uint8_t> central;
  uint64_t offsets[2];
  uint64_t at = 0;
  for (int i = 0; i < 2; i++) {
    forged::Entry e;
    e.name = "teil" + std::to_string(i) + ".bin";
    e.uncompressedSize = size;
    e.localCompressedOverride = e.centralCompressedOverride = size;
    offsets[i] = at;
    headers[i] = forged::LocalRecord(e);
    auto record = forged::CentralRecord(e, (uint32_t)at);
    central.insert(central.end(), record.begin(), record.end());
    at += headers[i].size() + size;
  }
  auto end = forged::EndRecord(2, (uint32_t)central.size(), (uint32_t)at);
  int fd = open((f / "big.zip").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  for (int i = 0; i < 2; i++) pwrite(fd, headers[i].data(), headers[i].size(), (off_t)offsets[i]);
  pwrite(fd, central.data(), central.size(), (off_t)at);
  pwrite(fd, end.data(), end.size(), (off_t)(at + central.size()));
  close(fd);
  return f / "big.zip";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesUpFront,
    testing::Values(
        Refusal{"encrypted", [](auto&) { return Fixture("refused/dotnet-encrypted_entries_mixed.zip"); }, "encrypted; the extractor does not decrypt"},
        Refusal{"lzma", [](auto&) { return Fixture("refused/dotnet-LZMA.zip"); }, "method 14 (LZMA)"},
        Refusal{"tokenized", [](auto&) { return Fixture("refused/commons-moby.zip"); }, "method 7"},
        Refusal{"deflate64", [](auto&) { return Fixture("refused/commons-COMPRESS-380-dd.zip"); }, "method 9 (deflate64)"},
        // A true Zip64 need: a size only Zip64 can state, more entries than the plain end
        // record counts; and Zip64 records that say other than the plain ones.
        Refusal{"zip64_size_of_4_gib", [](const scratch::Folder& f) { return Zip64Patched(f, Zip64SizeOf5Gib); }, "a.txt: 4 GiB or larger"},
        Refusal{"zip64_65536_entries",
                [](const scratch::Folder& f) {
                  EXPECT_EQ(PythonZip(f, "import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                         "    for i in range(65536): z.writestr(str(i), '')\n"),
                            0);
                  return f / "in.zip";
                },
                "65536 entries, more than an archive holds without Zip64"},
        Refusal{"zip64_end_records_disagree", [](const scratch::Folder& f) { return Zip64Patched(f, Zip64CountOf2); },
                "its end record and its Zip64 end record state different directories"},
        Refusal{"korean_name", [](auto&) { return Fixture("deflate/dotnet-unicode.zip"); }, "which code page 850"},
        Refusal{"cyrillic_name", [](auto&) { return Fixture("deflate/sharpcompress-Zip.deflate.dd.zip"); }, "тест.txt: the name holds \"т\""},
        Refusal{"chinese_name", [](auto&) { return Fixture("deflate/go-utf8-winzip.zip"); }, "世界: the name holds \"世\""},
        Refusal{"entry_of_2_gib",
                [](const scratch::Folder& f) {
                  forged::Entry e = forged::Stored("gross.bin", scratch::Bytes("klein"));
                  e.centralUncompressedOverride = 0x80000000u;
                  return Written(f, {forged::Stored("ok.txt", scratch::Bytes("ok")), e});
                },
                "gross.bin: 2 GiB or larger"},
        Refusal{"result_of_4_gib", NearlyFourGigabytes, "2 GiB or more"},
        Refusal{"missing_local_header",
                [](const scratch::Folder& f) {
                  forged::Entry e = forged::Stored("weg.txt", scratch::Bytes("weg"));
                  e.centralOffsetOverride = 3;
                  return Written(f, {e});
                },
                "weg.txt: no local header where the central directory says"},
        Refusal{"empty", [](auto&) { return Fixture("deflate/dotnet-empty.zip"); }, "holds no entries"},
        // An old .NET writer's "\" between folders: the extractor would write one file "notempty_second.txt".
        Refusal{"backslash_folders", [](auto&) { return Fixture("deflate/dotnet-dataDescriptor.zip"); },
                "notempty\\second.txt: Windows does not allow \"\\\" in file names; the extractor would write it as \"notempty_second.txt\""},
        // Its Unicode path field names "ΓÑßΓ.txt", as unzip shows it: Windows' code page has no "Γ".
        Refusal{"unicode_name_without_ansi_form", [](auto&) { return Fixture("legacy/sharpcompress/Zip.implode.zip"); },
                "ΓÑßΓ.txt: the extractor would not extract it: the extractor says \"Die Datei kann nicht geschrieben werden.\""},
        Refusal{"two_names_at_once",
                [](const scratch::Folder& f) {
                  forged::Entry a = forged::Stored("Preis €.txt", scratch::Bytes("a"));
                  forged::Entry b = forged::Stored("ok.txt", scratch::Bytes("b"));
                  forged::Entry c = forged::Stored("世界.txt", scratch::Bytes("c"));
                  a.flags = c.flags = 0x0800;  // UTF-8
                  return Written(f, {a, b, c});
                },
                "2 names cannot be stored in the archive; rename them in "},
        Refusal{"deflate_cut_short",
                [](const scratch::Folder& f) {
                  std::vector<uint8_t> content = scratch::Prose(20000, 5);
                  forged::Entry e = forged::Stored("kurz.txt", content);
                  e.method = 8;
                  e.data = decodetest::RawDeflate(content);
                  e.data.resize(e.data.size() / 2);
                  return Written(f, {e});
                },
                "kurz.txt: the deflated data ends before its last block"},
        Refusal{"not_an_archive",
                [](const scratch::Folder& f) {
                  scratch::WriteFile(f / "in.zip", scratch::Prose(5000, 3));
                  return f / "in.zip";
                },
                "no ZIP end record"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.title); });

TEST(FromZip, CopiesOnlyEachEntrysOwnData) {
  scratch::Folder folder;
  // Sizes that take in bytes behind the data: a deflated stream and stored content with
  // junk that the extractor would count as theirs.
  std::vector<uint8_t> text = scratch::Prose(30000, 6), junk = scratch::Bytes("JUNKJUNKJUNK");
  forged::Entry deflated = forged::Stored("gepackt.txt", text);
  deflated.method = 8;
  deflated.versionNeeded = 20;
  deflated.data = decodetest::RawDeflate(text);
  size_t stream = deflated.data.size();
  deflated.data.insert(deflated.data.end(), junk.begin(), junk.end());
  forged::Entry stored = forged::Stored("roh.txt", scratch::Bytes("roh"));
  stored.data.insert(stored.data.end(), junk.begin(), junk.end());
  scratch::WriteFile(folder / "in.zip", forged::Write({}, {deflated, stored}));
  std::string out = folder / "paket.exe";
  foreign::Result run = Wrap(folder, folder / "in.zip");
  ASSERT_EQ(run.status, 0) << run.output;
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
  foreign::Result list = Mksfx("--list " + Quote(out));
  EXPECT_TRUE(Contains(list.output, "   30000  Defl:N    " + std::string(8 - std::to_string(stream).size(), ' ') +
                                        std::to_string(stream) + "  ")) << list.output;
  EXPECT_TRUE(Contains(list.output, "       3  Stored           3    0%  ")) << list.output;
  EXPECT_EQ(foreign::Complaints(out), "");
}

TEST(FromZip, UnixModesGiveReadOnlyAndFolder) {
  scratch::Folder folder;
  // zipfile on Unix leaves the DOS bits empty and writes only the Unix mode.
  ASSERT_EQ(PythonZip(folder, "import zipfile, sys\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                              "    i = zipfile.ZipInfo('fest.txt'); i.external_attr = 0o100444 << 16\n"
                              "    z.writestr(i, 'fest')\n"
                              "    i = zipfile.ZipInfo('frei.txt'); i.external_attr = 0o100644 << 16\n"
                              "    z.writestr(i, 'frei')\n"
                              "    i = zipfile.ZipInfo('leer/'); i.external_attr = 0o40755 << 16\n"
                              "    z.writestr(i, '')\n"),
            0);
  std::string out = folder / "paket.exe";
  ASSERT_EQ(Wrap(folder, folder / "in.zip").status, 0);
  foreign::Result list = Mksfx("--list " + Quote(out));
  EXPECT_TRUE(Contains(list.output, "  -R---  fest.txt\n")) << list.output;
  EXPECT_TRUE(Contains(list.output, "  -----  frei.txt\n")) << list.output;
  EXPECT_TRUE(Contains(list.output, "  D----  leer/\n")) << list.output;
  EXPECT_EQ(foreign::Complaints(out), "");
}

}  // namespace
