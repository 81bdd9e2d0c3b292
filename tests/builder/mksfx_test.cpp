// mksfx as a packager uses it: every method read by the general archivers and by our own
// --test, byte-identical output for the same input, the stub copied unchanged in front,
// and failures that leave no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"
#include "tests/support/zip_layout.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;
using mksfxtest::Mksfx;

// An empty `part` is found in any text, so a case table row with empty words would check nothing.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names of the files in a folder (not recursive).
std::vector<std::string> FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  // Names starting with a dot are listed too, which the checks for leftover temporary files depend
  // on. Subfolders appear by name, without a slash at the end.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// One way to call mksfx and what it must lead to. The title becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct MethodCase {
  const char* title;
  // Goes into the shell command as it stands, so several words become several arguments and ""
  // adds none.
  const char* options;
  int method;  // what the compressible files get
  // The four reduce rows set this to false; the others leave it out and keep the default.
  bool unzipAnd7zDecode = true;  // as --help says
};

// GoogleTest finds this by the argument's type when it prints a parameter, so it has to stay in
// the same namespace as MethodCase. Without it a failing case would show up as raw bytes.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.title; }

class EveryMethod : public testing::TestWithParam<MethodCase> {};

// Packs the mixed tree with the row's options, then compares three views of the result: the Python
// listing against the CRCs and sizes worked out from the content in memory, mksfx's own --test,
// and the exit status of unzip and 7z.
TEST_P(EveryMethod, IsReadByEveryArchiverAndByOurOwnTest) {
  scratch::Folder folder;
  auto files = mksfxtest::MixedTree();
  mksfxtest::MakeTree(folder / "src", files);
  std::string out = folder / "paket.exe";
  foreign::Result run = Mksfx(std::string(GetParam().options) + " -q --stub " + Quote(mksfxtest::FakeStub(folder)) + " " +
                              Quote(folder / "src") + " -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");  // -q

  EXPECT_EQ(foreign::Complaints(out), "");
  // The method and flags are dropped from the listing, so the same expected text serves for all
  // rows.
  EXPECT_EQ(mksfxtest::CrcAndSize(foreign::PythonListing(out).output), mksfxtest::CrcAndSizeLines(files));
  std::vector<int> methods = foreign::Methods(out);
  // At least one entry must really use the method asked for; otherwise an archive that stored
  // everything would pass the loop below.
  EXPECT_NE(std::find(methods.begin(), methods.end(), GetParam().method), methods.end());
  // Method 0 is allowed beside the requested one, for entries that gain nothing from packing, such
  // as folders, the empty file and the noise. In the "store" row both checks together demand 0
  // throughout.
  for (int m : methods) EXPECT_TRUE(m == 0 || m == GetParam().method) << m;

  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
  // Ten is MixedTree's six files plus four folders: daten/, daten/tief/, daten/tief/innen/ and
  // nichts/. A change to that tree changes this number.
  EXPECT_TRUE(Contains(test.output, "No errors: all 10 entries")) << test.output;

  // What --help promises of the other tools.
  EXPECT_EQ(foreign::Run("unzip -tq " + Quote(out)).status == 0, GetParam().unzipAnd7zDecode);
  // The status is compared with the expectation, not just required to be 0: the reduce rows need
  // the tool to fail. Should a tool learn to decode them, this turns red and the --help text needs
  // changing along with the table.
  EXPECT_EQ(foreign::Run("7z t " + Quote(out)).status == 0, GetParam().unzipAnd7zDecode);
}

// "deflate" passes no option and so pins the default method. Four rows expect 8; they differ in
// effort, which the method number can't show, so what they prove is that each setting gives a
// readable archive.
INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod,
                         testing::Values(MethodCase{"store", "--method store", 0},
                                         MethodCase{"deflate", "", 8},
                                         MethodCase{"deflate_fastest", "--level 1", 8},
                                         MethodCase{"deflate_smallest", "--level 12", 8},
                                         MethodCase{"zopfli", "--zopfli", 8},
                                         MethodCase{"shrink", "--method shrink", 1},
                                         MethodCase{"reduce1", "--method reduce1", 2, false},
                                         MethodCase{"reduce2", "--method reduce2", 3, false},
                                         MethodCase{"reduce3", "--method reduce3", 4, false},
                                         MethodCase{"reduce4", "--method reduce4", 5, false},
                                         MethodCase{"implode", "--method implode", 6}),
                         [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.title); });

TEST(Mksfx, StoresWhatDoesNotGetSmaller) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"zufall.bin", scratch::Noise(100000, 5)}, {"text.txt", scratch::Prose(100000, 6)}});
  std::string out = folder / "paket.exe";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " " + Quote(folder / "src") + " -o " + Quote(out)).status, 0);
  // Two methods for two files also shows that the source folder itself gets no entry. The entries
  // come sorted by name, not in the order MakeTree wrote them.
  EXPECT_EQ(foreign::Methods(out), (std::vector<int>{8, 0}));  // text.txt, zufall.bin
}

TEST(Mksfx, PutsTheStubUnchangedRightInFrontOfTheArchive) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(1000, 7)}});
  // Without the real stub a junk image takes its place, asked for at 22528 bytes. JunkStub pads
  // the test image up to the size, and writes it as it is when it is already too long for padding.
  std::string stub = mksfxtest::RealStub().empty() ? mksfxtest::JunkStub(folder, 22528) : mksfxtest::RealStub();
  std::string out = folder / "paket.exe";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(stub) + " " + Quote(folder / "src") + " -o " + Quote(out)).status, 0);
  std::vector<uint8_t> image = scratch::ReadFile(stub), file = scratch::ReadFile(out);
  // Has to stop the test, not just report: the comparisons below read image.size() + SignatureSize
  // bytes from `file` and would run past the end of a shorter one.
  ASSERT_GT(file.size(), image.size() + SignatureSize);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
  // The first local header must start at exactly image.size(), so even one byte of padding between
  // stub and archive fails here.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + (long)image.size(), file.begin() + (long)image.size() + SignatureSize),
            ziplayout::SignatureBytes(ziplayout::LocalSignature));
  EXPECT_EQ(foreign::Complaints(out), "");
}

TEST(Mksfx, SameInputGivesTheSameBytesAnywhere) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", mksfxtest::MixedTree());
  std::string stub = mksfxtest::FakeStub(folder), src = folder / "src";
  // Both runs share these arguments and differ just in thread count, output name and time zone, so
  // a difference in the bytes comes from one of those or from the file times.
  std::string common = "-q --stub " + Quote(stub) + " " + Quote(src);
  const std::string epoch = "SOURCE_DATE_EPOCH=1709820323 ";
  ASSERT_EQ(Mksfx(common + " -j 1 -o " + Quote(folder / "one.exe"), epoch + "TZ=UTC").status, 0);
  // Another machine: another time zone, more threads, files checked out later.
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    // A null time sets the access and modification times to now. That is later than the epoch used
    // here, so mksfx has to replace it by the epoch for the two outputs to match.
    utime(entry.path().c_str(), nullptr);
  }
  ASSERT_EQ(Mksfx(common + " -j 8 -o " + Quote(folder / "two.exe"), epoch + "TZ=Asia/Tokyo").status, 0);
  EXPECT_EQ(scratch::ReadFile(folder / "one.exe"), scratch::ReadFile(folder / "two.exe"));
  foreign::Result list = Mksfx("--list " + Quote(folder / "two.exe"));
  // 1709820323 is 14:05:23 UTC, but ZIP's time field counts in steps of two seconds, so the odd
  // second becomes 22. Tokyo time would have shown 23:05.
  EXPECT_TRUE(Contains(list.output, "2024-03-07 14:05:22")) << list.output;  // the epoch in UTC
}

// The epoch is an upper limit, not a replacement: a file older than it keeps its own time. The
// zone still changes to UTC whenever the epoch is set.
TEST(Mksfx, TimesUnderTheEpochAreKeptInUtc) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"alt.txt", scratch::Bytes("alt")}});
  // Access time first, then modification time. The seconds are even, so ZIP's two-second steps
  // lose nothing and the listing can be compared exactly.
  utimbuf times{1000000000, 1000000000};  // 2001-09-09 01:46:40 UTC
  utime((folder / "src/alt.txt").c_str(), &times);
  std::string args = "-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " " + Quote(folder / "src") + " -o " + Quote(folder / "p.exe");
  ASSERT_EQ(Mksfx(args, "SOURCE_DATE_EPOCH=1709820323 TZ=Asia/Tokyo").status, 0);
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(folder / "p.exe")).output, "2001-09-09 01:46:40"));
  // Without the epoch: local time of the machine.
  ASSERT_EQ(Mksfx(args, "TZ=Asia/Tokyo").status, 0);
  // Tokyo is nine hours ahead of UTC, so 01:46:40 becomes 10:46:40. This run has overwritten the
  // p.exe of the run before, which is why that one had to be listed first.
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(folder / "p.exe")).output, "2001-09-09 10:46:40"));
}

TEST(Mksfx, FindsTheStubBesideItself) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Bytes("a")}});
  std::string stub = mksfxtest::JunkStub(folder, 5000);
  // Build tree layout (host/ and win32/ side by side), an installation's data folder, then
  // a copy beside the program (as mksfx.exe is installed).
  for (std::string layout : {"build", "data folder", "beside"}) {
    // A new tree for each layout, so that a stub put in place for one can't be found by the next.
    scratch::Folder tree;
    std::string bin = tree / (layout == "build" ? "host" : "bin");
    fs::create_directories(bin);
    // The program is copied because the search starts from where it lies; running MKSFX_PATH
    // itself could find the stub of the real build.
    fs::copy_file(MKSFX_PATH, bin + "/mksfx");
    // Seen from the program's folder these are ../win32/, ../share/korvalin-sfx/ and the folder
    // itself.
    std::string stubCopy = layout == "build"         ? tree / "win32/sfxstub.exe"
                           : layout == "data folder" ? tree / "share/korvalin-sfx/sfxstub.exe"
                                                     : bin + "/sfxstub.exe";
    fs::create_directories(fs::path(stubCopy).parent_path());
    fs::copy_file(stub, stubCopy);
    std::string out = folder / "p.exe";
    // Calls the copy directly, as Mksfx() would start the built program, and gives no --stub,
    // which would leave the search out.
    foreign::Result run = foreign::Run(Quote(bin + "/mksfx") + " -q " + Quote(folder / "src") + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << layout << ": " << run.output;
    std::vector<uint8_t> file = scratch::ReadFile(out), image = scratch::ReadFile(stub);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin())) << layout;
    // The second run is the counter-check: with this one file gone it must fail, which proves that
    // the first run took the stub from here and not from some other place.
    fs::remove(stubCopy);
    run = foreign::Run(Quote(bin + "/mksfx") + " -q " + Quote(folder / "src") + " -o " + Quote(out));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "mksfx: no stub: neither ")) << run.output;
  }
}

// One way for a pack to fail. The setup may change the prepared folder at will, since it runs
// before the listing that the result is compared with.
struct FailureCase {
  const char* title;
  // Prepares the case in `folder` (src/ holds a sound tree, stub.exe a sound stub) and
  // returns the arguments before "-o OUT".
  std::function<std::string(const scratch::Folder&)> setup;
  // Must occur somewhere in the output, so a row can give as much of the message as matters to it.
  const char* words;
  // Put in front of the command; rows that leave it out run with nothing added.
  const char* environment = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.title; }

class Failing : public testing::TestWithParam<FailureCase> {};

// Each failure must give status 1, a message that starts with "mksfx: ", an output file that still
// has its old content, and a folder with the same names as before.
TEST_P(Failing, SaysWhyAndLeavesTheOldFileAlone) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(5000, 8)}});
  mksfxtest::FakeStub(folder);
  std::string out = folder / "paket.exe";
  // An output file that already exists makes the check stricter: mksfx may not empty or replace it
  // before the pack has succeeded.
  scratch::WriteFile(out, "the old file");
  std::string args = GetParam().setup(folder);
  // Taken after the setup, so that files the row adds itself, such as leer/, don't count as
  // leftovers.
  std::vector<std::string> before = FolderListing(folder.path());
  foreign::Result run = Mksfx(args + " -o " + Quote(out), GetParam().environment);
  EXPECT_EQ(run.status, 1);
  // rfind with start position 0 can match at the very front and nowhere else, so this tests for a
  // prefix.
  EXPECT_EQ(run.output.rfind("mksfx: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().words)) << run.output;
  EXPECT_EQ(scratch::ReadFile(out), scratch::Bytes("the old file"));
  std::vector<std::string> after = FolderListing(folder.path());
  EXPECT_EQ(after, before);  // no temporary file left
}

// Names stub.exe whatever it holds by now: some rows overwrite the sound stub with a bad one and
// keep these arguments.
std::string WithStub(const scratch::Folder& f, const std::string& rest) { return "--stub " + Quote(f / "stub.exe") + " " + rest; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Failing,
    testing::Values(
        FailureCase{"name_without_code",
                    [](const scratch::Folder& f) {
                      // Code page 850 has no euro sign. Umlauts alone are no problem, as Größe.txt
                      // in the mixed tree shows.
                      scratch::WriteFile(f / "src/Preis in €.txt", "teuer");
                      return WithStub(f, Quote(f / "src"));
                    },
                    "src/Preis in €.txt: the name holds \"€\", which code page 850"},
        FailureCase{"stub_with_an_archive",
                    [](const scratch::Folder& f) {
                      std::vector<uint8_t> stub = scratch::JunkImage(6000);
                      // The bytes "PK", 5, 6 are the signature of a ZIP end record. The offset in
                      // the expected message is where they are put here.
                      stub[3000] = 0x50, stub[3001] = 0x4B, stub[3002] = 5, stub[3003] = 6;
                      scratch::WriteFile(f / "stub.exe", stub);
                      return WithStub(f, Quote(f / "src"));
                    },
                    "stub.exe: holds a ZIP signature at offset 3000"},
        FailureCase{"stub_with_a_local_header",
                    [](const scratch::Folder& f) {
                      std::vector<uint8_t> stub = scratch::JunkImage(6000);
                      // The bytes "PK", 3, 4 are the signature of a local header, so the search of
                      // the stub has to know more than the end record.
                      stub[100] = 0x50, stub[101] = 0x4B, stub[102] = 3, stub[103] = 4;
                      scratch::WriteFile(f / "stub.exe", stub);
                      return WithStub(f, Quote(f / "src"));
                    },
                    "holds a ZIP signature at offset 100"},
        FailureCase{"stub_not_a_program",
                    [](const scratch::Folder& f) {
                      scratch::WriteFile(f / "stub.exe", "#!/bin/sh\necho hello, this is not a Windows program\n");
                      return WithStub(f, Quote(f / "src"));
                    },
                    "not a Windows program"},
        FailureCase{"nothing_to_pack",
                    [](const scratch::Folder& f) {
                      // The source folder itself gets no entry, so an empty one leaves nothing to
                      // pack. An empty folder inside a source does get an entry, like nichts/ in
                      // the mixed tree.
                      std::filesystem::create_directory(f / "leer");
                      return WithStub(f, Quote(f / "leer"));
                    },
                    "leer: nothing to pack"},
        FailureCase{"missing_source", [](const scratch::Folder& f) { return WithStub(f, Quote(f / "fehlt")); },
                    "fehlt: No such file or directory"},
        FailureCase{"bad_epoch", [](const scratch::Folder& f) { return WithStub(f, Quote(f / "src")); },
                    "SOURCE_DATE_EPOCH: not a number", "SOURCE_DATE_EPOCH=gestern"},
        FailureCase{"from_zip_onto_itself",
                    [](const scratch::Folder& f) { return WithStub(f, "--from-zip " + Quote(f / "paket.exe")); },
                    "paket.exe: is the archive to wrap itself; give the output another name"},
        FailureCase{"dangling_link",
                    [](const scratch::Folder& f) {
                      // The link lies in src/ beside a sound file; mksfx has to refuse the whole
                      // pack instead of leaving the link out.
                      std::filesystem::create_symlink("nirgends.txt", f / "src/weg.txt");
                      return WithStub(f, Quote(f / "src"));
                    },
                    "src/weg.txt: a dangling symbolic link: its target \"nirgends.txt\" does not exist"},
        FailureCase{"stored_beyond_2_gib",
                    [](const scratch::Folder& f) {
                      // Sparse: the sizes say it, and nothing is read.
                      for (const char* name : {"src/eins.bin", "src/zwei.bin"}) {
                        scratch::WriteFile(f / name, "");
                        // Each file is below the limit of 2147483648 bytes on its own, but
                        // together they make 2400000000. The case therefore tests the sum, not a
                        // single size.
                        std::filesystem::resize_file(f / name, 1200000000);
                      }
                      // Storing makes the packed size known from the file sizes alone, so the
                      // refusal can come before any content is read.
                      return WithStub(f, "--method store " + Quote(f / "src"));
                    },
                    "paket.exe: stored, the files make 2400"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.title); });

// Starts a long pack in a child process, waits for its temporary file to appear, sends SIGINT and
// then checks both how the child ended and what it left in the folder.
TEST(Mksfx, InterruptedPackLeavesNoFile) {
  scratch::Folder folder;
  // Enough work for zopfli that the run is still going when the signal comes.
  mksfxtest::MakeTree(folder / "src", {{"gross.txt", scratch::Prose(30000000, 9)}});
  std::string stub = mksfxtest::FakeStub(folder);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Started with execl and not through Mksfx(), so that `child` is mksfx itself and not a shell:
    // the signal must reach the program, and waitpid must report the program's own end.
    execl(MKSFX_PATH, "mksfx", "-q", "--zopfli", "--stub", stub.c_str(), (folder / "src").c_str(), "-o",
          (folder / "paket.exe").c_str(), (char*)nullptr);
    // Reached when execl fails. _exit leaves without running the test program's exit handlers or
    // flushing its buffers a second time; the parent then sees the child as finished and stops.
    _exit(127);
  }
  // Wait until the temporary file exists, then interrupt.
  bool seen = false;
  while (!seen) {
    // The temporary file lies beside the output, its name being a dot, the output's name, a dot
    // and more.
    for (const std::string& name : FolderListing(folder.path())) seen = seen || name.rfind(".paket.exe.", 0) == 0;
    int status;
    // With WNOHANG, 0 means the child is still running. If it has ended, the assertion leaves the
    // test, so the loop can't wait for ever for a file that won't come.
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "finished before it could be interrupted";
    if (!seen) usleep(1000);
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // mksfx must die of the signal and not exit with a number of its own, so that a calling shell
  // can tell that it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  // Neither the temporary file nor a half-written paket.exe may be there.
  EXPECT_EQ(FolderListing(folder.path()), (std::vector<std::string>{"src", "stub.exe"}));
}

TEST(Mksfx, ListShowsMethodsSizesTimesAttributesAndCrcs) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"text.txt", scratch::Prose(10000, 10)}, {"leer/", {}}, {"fest.txt", scratch::Bytes("fest")}});
  // Without write permission the file must get the read-only attribute, the R in its row below.
  chmod((folder / "src/fest.txt").c_str(), 0444);
  std::string out = folder / "p.exe", stub = mksfxtest::FakeStub(folder);
  ASSERT_EQ(Mksfx("-q --stub " + Quote(stub) + " " + Quote(folder / "src") + " -o " + Quote(out), "SOURCE_DATE_EPOCH=1709820323").status, 0);
  foreign::Result list = Mksfx("--list " + Quote(out));
  ASSERT_EQ(list.status, 0) << list.output;
  // The stub's size is read from the file, so this holds for a test image of any length.
  std::string front = "In front of the archive: " + std::to_string(fs::file_size(stub)) + " bytes\nSelf-check: passes\nSigned: no\n";
  EXPECT_TRUE(Contains(list.output, front)) << list.output;
  // Four bytes don't get smaller, so the file is stored: both sizes are 4 and the saving is 0%.
  EXPECT_TRUE(Contains(list.output, "       4  Stored           4    0%  2024-03-07 14:05:22  226fe118  -R--A  fest.txt\n"))
      << list.output;
  EXPECT_TRUE(Contains(list.output, "       0  Stored           0    0%  2024-03-07 14:05:22  00000000  D----  leer/\n"));
  // The row is checked no further than the method, as the packed size depends on the compressor.
  EXPECT_TRUE(Contains(list.output, "   10000  Defl:X   "));
  EXPECT_TRUE(Contains(list.output, "2 files, 1 folder\n"));
}

TEST(Mksfx, TestNamesTheDamagedEntryAndFails) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(50000, 11)}, {"b.txt", scratch::Prose(50000, 12)}});
  std::string out = folder / "p.exe", stub = mksfxtest::FakeStub(folder);
  ASSERT_EQ(Mksfx("-q --stub " + Quote(stub) + " " + Quote(folder / "src") + " -o " + Quote(out)).status, 0);
  // The sound file is tested first, so that the failure below can be put down to the one changed
  // bit.
  foreign::Result sound = Mksfx("--test " + Quote(out));
  EXPECT_EQ(sound.status, 0) << sound.output;
  EXPECT_TRUE(Contains(sound.output, "OK      (image): " + std::to_string(fs::file_size(stub)) +
                                         " bytes, the self-check passes, not signed\n")) << sound.output;
  std::vector<uint8_t> file = scratch::ReadFile(out);
  // Skips the stub, the first entry's local header and its five-byte name "a.txt", then goes 200
  // bytes further. a.txt comes first because entries are sorted by name.
  file[fs::file_size(stub) + LocalHeaderSize + 5 + 200] ^= 0x10;  // inside a.txt's deflated data
  scratch::WriteFile(out, file);
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 1);
  // The words stop at the opening quote: whether the flipped bit breaks the decoding or just the
  // CRC is left open.
  EXPECT_TRUE(Contains(test.output, "FAILED  a.txt: the extractor says \"")) << test.output;
  // The test must go on after a bad entry, and the damage to a.txt must not spoil b.txt.
  EXPECT_TRUE(Contains(test.output, "OK      b.txt\n")) << test.output;
  EXPECT_TRUE(Contains(test.output, "1 fault in ")) << test.output;
}

// b.txt's one match reaches before its first byte into what a.txt left in the decoders'
// ring; its CRC is that of the copy, so only the distance gives it away.
TEST(Mksfx, TestFailsAMatchThatReachesIntoThePreviousEntry) {
  scratch::Folder folder;
  // The empty image puts nothing in front of the archive, so --test is also shown to take a plain
  // ZIP file.
  scratch::WriteFile(folder / "p.zip", forged::Write({}, kit::MatchIntoThePreviousEntry()));
  foreign::Result test = Mksfx("--test " + Quote(folder / "p.zip"));
  EXPECT_EQ(test.status, 1);
  EXPECT_TRUE(Contains(test.output, "OK      a.txt\n")) << test.output;
  EXPECT_TRUE(Contains(test.output, "FAILED  b.txt: the extractor says \"Das Archiv ist beschädigt.\"\n")) << test.output;
}

TEST(Mksfx, TestRunsTheStubsSelfCheck) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(500, 13)}});
  std::string out = folder / "p.exe", stub = mksfxtest::FakeStub(folder);
  ASSERT_EQ(Mksfx("-q --stub " + Quote(stub) + " " + Quote(folder / "src") + " -o " + Quote(out)).status, 0);
  std::vector<uint8_t> file = scratch::ReadFile(out);
  // Byte 100 lies in the stub and the archive stays as it was, so the self-check has to be what
  // notices.
  file[100] ^= 1;  // one bit of the image
  scratch::WriteFile(out, file);
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 1);
  EXPECT_TRUE(Contains(test.output, "FAILED  (image): the extractor says \"Der Selbstentpacker ist beschädigt.\"")) << test.output;
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(out)).output, "Self-check: fails"));
}

TEST(Mksfx, TestFindsASignatureInFrontOfTheArchive) {
  scratch::Folder folder;
  // A sound image, right behind it a stray end record signature and junk, then the archive.
  std::vector<uint8_t> image = scratch::ReadFile(KORVALIN_TEST_IMAGE);
  // Taken before the junk is added: this is the offset the message must name.
  size_t stray = image.size();
  std::vector<uint8_t> junk = scratch::JunkImage(100);
  // The image passes its self-check and the archive behind it is in order; what is wrong is this
  // signature between them, which has to be searched for on purpose.
  junk[0] = 0x50, junk[1] = 0x4B, junk[2] = 5, junk[3] = 6;
  image.insert(image.end(), junk.begin(), junk.end());
  scratch::WriteFile(folder / "p.exe", forged::Write(image, {forged::Stored("a.txt", scratch::Bytes("inhalt"))}));
  foreign::Result test = Mksfx("--test " + Quote(folder / "p.exe"));
  EXPECT_EQ(test.status, 1);
  EXPECT_TRUE(Contains(test.output, "FAILED  (layout): a ZIP signature at offset " + std::to_string(stray))) << test.output;
}

TEST(Mksfx, TestAndListReadArchivesOfOtherTools) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", mksfxtest::MixedTree());
  // Run inside src/ so that the names are relative to it, with the output one level up so that zip
  // doesn't meet its own archive.
  ASSERT_EQ(foreign::Run("cd " + Quote(folder / "src") + " && zip -q -r -9 ../info.zip .").status, 0);
  foreign::Result test = Mksfx("--test " + Quote(folder / "info.zip"));
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_EQ(Mksfx("--list " + Quote(folder / "info.zip")).status, 0);
  foreign::Result missing = Mksfx("--test " + Quote(folder / "fehlt.zip"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.output, "mksfx: ")) << missing.output;
  // Text without an end record: the file can be read, so the refusal must be about its format.
  scratch::WriteFile(folder / "kein.zip", scratch::Prose(1000, 1));
  foreign::Result notZip = Mksfx("--list " + Quote(folder / "kein.zip"));
  EXPECT_EQ(notZip.status, 1);
  EXPECT_TRUE(Contains(notZip.output, "kein.zip: no ZIP end record")) << notZip.output;
}

struct UsageCase {
  // Passed to the shell unquoted, which is how the --exclude row can hand over an empty argument
  // as ''.
  const char* arguments;
  const char* words;
};

class Usage : public testing::TestWithParam<UsageCase> {};

// Status 2 stands for a wrong command line, while failures with the files themselves give 1. The
// names in the rows, such as src and x.exe, are not created here, so the refusal must not depend
// on them.
TEST_P(Usage, IsRefusedWithStatusTwo) {
  foreign::Result run = Mksfx(GetParam().arguments);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_EQ(run.output.rfind("mksfx: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().words)) << run.output;
}

// Level 13 is one above the 12 that EveryMethod packs with. The rows have no titles, so the tests
// are numbered by position and a new row in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         testing::Values(UsageCase{"", "nothing to do"}, UsageCase{"src", "no output file"},
                                         UsageCase{"--level 13 src -o x.exe", "--level"},
                                         UsageCase{"--method lzma src -o x.exe", "--method"},
                                         UsageCase{"--method store --level 3 src -o x.exe", "deflate only"},
                                         UsageCase{"--list a.exe --test a.exe", "excludes"},
                                         UsageCase{"--from-zip a.zip src -o x.exe", "no SOURCE"},
                                         UsageCase{"--bogus", "--bogus"},
                                         UsageCase{"--bogus src -o x.exe",
                                                   "mksfx: unknown option --bogus\nUsage: mksfx [OPTIONS] SOURCE... -o OUT.exe\n"},
                                         UsageCase{"--exclude '' src -o x.exe", "--exclude needs a pattern"}));

TEST(Mksfx, HelpNamesEveryOptionAndVersionTheRelease) {
  foreign::Result help = Mksfx("--help");
  EXPECT_EQ(help.status, 0);
  // Some of these texts contain line breaks and indentation, so wrapping the help differently
  // fails here even when the words stay the same.
  for (const char* option : {"--output", "--method", "--level", "--zopfli", "--keep-root", "--stub", "--jobs", "--quiet",
                             "--from-zip", "--list", "--test", "--help", "--version", "SOURCE_DATE_EPOCH", "--exclude",
                             "--dry-run", "@FILE", "gets \".exe\" appended", "must stay under\n  2147483648 bytes",
                             "unzip (Info-ZIP) and\n  7-Zip decode store, deflate, shrink and implode, but not reduce1 to reduce4"}) {
    EXPECT_TRUE(Contains(help.output, option)) << option;
  }
  foreign::Result version = Mksfx("--version");
  EXPECT_EQ(version.status, 0);
  // Checks no further than the name, so a new version number needs no change here.
  EXPECT_EQ(version.output.rfind("mksfx (Korvalin SFX) ", 0), 0u);
}

}  // namespace

namespace {

TEST(Mksfx, ListAndTestSayWhetherAFileIsSigned) {
  if (mksfxtest::RealStub().empty()) GTEST_SKIP() << "no Win32 build beside this one: nothing to sign";
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(5000, 14)}});
  std::string plain = folder / "plain.exe", signedFile = folder / "signed.exe";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::RealStub()) + " " + Quote(folder / "src") + " -o " + Quote(plain)).status, 0);
  // A test certificate made here, and Debian's osslsigncode as the signing tool.
  ASSERT_EQ(foreign::Run("cd " + Quote(folder.path()) +
                         " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=Korvalin-Test"
                         " && osslsigncode sign -certs cert.pem -key key.pem -in plain.exe -out signed.exe")
                .status,
            0);
  // Signing changes fields in the program's header and adds the certificate table behind the
  // archive. The self-check must still pass, and the end record must be found although it is no
  // longer at the end of the file.
  foreign::Result test = Mksfx("--test " + Quote(signedFile));
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_TRUE(Contains(test.output, "the self-check passes, signed, certificate table of ")) << test.output;
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(signedFile)).output, "Self-check: passes\nSigned: yes, certificate table of "));
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(plain)).output, "Self-check: passes\nSigned: no\n"));
  // The certificate table behind the end record draws a warning from 7z, nothing worse.
  EXPECT_EQ(foreign::Run("unzip -tq " + Quote(signedFile)).status, 0);
  // The format is given because 7z can also open a Windows program as such, which would say
  // nothing about the archive.
  EXPECT_EQ(foreign::Run("7z t -tzip " + Quote(signedFile)).status, 0);
}

TEST(Mksfx, SummaryCountsInWordsAndBytes) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"eins.txt", scratch::Bytes("eins")}});
  std::string stub = mksfxtest::FakeStub(folder), out = folder / "p.exe";
  // Without -q, as the summary itself is under test here.
  foreign::Result run = Mksfx("--stub " + Quote(stub) + " " + Quote(folder / "src") + " -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  // One file but no folders, so singular and plural are both checked. The 4 bytes are the content
  // "eins"; the sizes of output and stub are read back from the files.
  EXPECT_EQ(run.output, out + ": 1 file, 0 folders, 4 bytes packed into " + std::to_string(fs::file_size(out)) +
                            " bytes (stub " + std::to_string(fs::file_size(stub)) + " bytes)\n");
  ASSERT_EQ(foreign::Run("cd " + Quote(folder / "src") + " && zip -q ../in.zip eins.txt").status, 0);
  // Writes over the p.exe of the first pack: an output that exists is replaced when the run
  // succeeds.
  run = Mksfx("--stub " + Quote(stub) + " --from-zip " + Quote(folder / "in.zip") + " -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, out + ": 1 entry, " + std::to_string(fs::file_size(out)) + " bytes (stub " +
                            std::to_string(fs::file_size(stub)) + " bytes)\n");
}

TEST(Mksfx, OutputWithoutExtensionGetsExe) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Bytes("a")}});
  std::string args = "--stub " + Quote(mksfxtest::FakeStub(folder)) + " " + Quote(folder / "src") + " -o ";
  foreign::Result run = Mksfx(args + Quote(folder / "paket"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(folder / "paket.exe"));
  // The name with .exe must replace the bare one, not come in addition to it.
  EXPECT_FALSE(fs::exists(folder / "paket"));
  EXPECT_TRUE(Contains(run.output, "paket.exe: 1 file")) << run.output;
  run = Mksfx(args + Quote(folder / "paket.bin"));
  ASSERT_EQ(run.status, 0) << run.output;
  // An extension other than .exe is kept and draws a note, but the run still succeeds.
  EXPECT_TRUE(fs::exists(folder / "paket.bin"));
  EXPECT_TRUE(Contains(run.output, "mksfx: note: " + folder / "paket.bin" + " does not end in .exe")) << run.output;
}

TEST(Mksfx, ListColumnsFitTheFigures) {
  scratch::Folder folder;
  forged::Entry big = forged::Stored("gross.bin", scratch::Bytes("klein"));
  // Just the central directory claims these sizes, while the data is five bytes long. The listing
  // must take its figures from there, so wide columns can be tested without a large file.
  big.centralUncompressedOverride = 123456789;
  big.centralCompressedOverride = 123456;
  scratch::WriteFile(folder / "a.zip", forged::Write({}, {big, forged::Stored("b.txt", scratch::Bytes("b"))}));
  foreign::Result list = Mksfx("--list " + Quote(folder / "a.zip"));
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(Contains(list.output, "\n   Length  Method         Size  Cmpr  Date")) << list.output;
  // Nine digits widen the Length column from eight places to nine, and the header, the short row
  // and the total must move along. 123456 of 123456789 bytes saves 99.9%, shown as 100%.
  EXPECT_TRUE(Contains(list.output, "\n123456789  Stored       123456  100%  ")) << list.output;
  EXPECT_TRUE(Contains(list.output, "\n        1  Stored            1    0%  ")) << list.output;
  // The totals add up both entries: 123456789 + 1 and 123456 + 1.
  EXPECT_TRUE(Contains(list.output, "\n123456790               123457  100%  ")) << list.output;
}

TEST(Mksfx, DryRunShowsWhatAListAndExcludesGive) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "dist", {{"SETUP.EXE", scratch::Bytes("MZ")}, {"a.txt", scratch::Bytes("a")},
                                        {"a.txt~", scratch::Bytes("alt")}, {".git/HEAD", scratch::Bytes("ref")},
                                        {"Größe.txt", scratch::Bytes("gross")}});
  // SETUP.EXE is named first and then met again inside dist. It must get a single entry, at the
  // place where it was first named; the line starting with # is a comment.
  scratch::WriteFile(folder / "liste.txt", "# SETUP.EXE zuerst\n" + folder / "dist/SETUP.EXE" + "\n" + folder / "dist" + "\n");
  // A dry run needs neither a stub nor an output name. The pattern *~ is in quotes so that the
  // shell leaves it to mksfx.
  foreign::Result run = Mksfx("--dry-run --exclude .git/ --exclude '*~' @" + Quote(folder / "liste.txt"),
                              "SOURCE_DATE_EPOCH=1709820323");
  ASSERT_EQ(run.status, 0) << run.output;
  // The whole text is compared, so order and column widths count too. After SETUP.EXE come the
  // names in byte order, capital G before small a, and 2 + 5 + 1 bytes make 8.
  EXPECT_EQ(run.output,
            "  Length  Date       Time      Attr   Name\n"
            "--------  ---------- --------  -----  ----\n"
            "       2  2024-03-07 14:05:22  ----A  SETUP.EXE\n"
            "       5  2024-03-07 14:05:22  ----A  Größe.txt\n"
            "       1  2024-03-07 14:05:22  ----A  a.txt\n"
            "--------                                ----\n"
            "       8                                3 files, 0 folders (nothing written)\n");
  EXPECT_EQ(FolderListing(folder.path()), (std::vector<std::string>{"dist", "liste.txt"}));
  // Packed, the archive has the same entries in the same order.
  std::string out = folder / "p.exe";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " --exclude .git/ --exclude '*~' @" +
                  Quote(folder / "liste.txt") + " -o " + Quote(out)).status, 0);
  std::string listing = foreign::PythonListing(out).output;
  // A line of the listing starts with the entry's name, so the text up to the first blank is the
  // name of the first entry.
  EXPECT_EQ(listing.substr(0, listing.find(' ')), "SETUP.EXE");
  EXPECT_TRUE(Contains(listing, "\nGröße.txt ")) << listing;
  EXPECT_EQ(foreign::Complaints(out), "");
}

}  // namespace
