// mksfx.exe under Wine refuses what would fail on the user's side as the Linux builder does,
// in sentences of its own (no system text), and matches --exclude as Windows names files:
// case-blind, with "\" between folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/builder/windows/wine_paths.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;

using winepaths::WindowsPath;
using winepaths::WithoutCarriageReturns;

// Runs mksfx.exe under Wine on a small tree and checks its exit status, its words and what it
// leaves on disk. Each test gets its own folder with an installed copy of the Windows builder, or
// is skipped where that is missing. Windows and Linux run a command line in that folder under the
// same fixed SOURCE_DATE_EPOCH. Refusals are compared with sentences written out here, while
// listings and dry runs take the Linux builder's output as the expected answer.
class WindowsChecks : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing = winepaths::WhyNoWindowsBuilder();
    // GTEST_SKIP returns from SetUp, and the test body then does not run.
    if (!missing.empty()) GTEST_SKIP() << missing;
    // The blank in this name means each run depends on the program's path being quoted.
    program_ = folder_ / "Korvalin SFX";
    winepaths::InstallWindowsBuilder(program_);
    mksfxtest::MakeTree(folder_ / "dist", {{"app.exe", scratch::Noise(3000, 1)},
                                           {"app.PDB", scratch::Noise(2000, 2)},
                                           {"LIESMICH.TXT", scratch::Prose(1500, 3)},
                                           {"Docs/Handbuch.html", scratch::Prose(4000, 4)},
                                           {"Docs/alt/Notiz.txt", scratch::Bytes("alt\r\n")}});
  }

  // The arguments go to the shell as they stand, so callers quote names with backslashes
  // themselves and can add redirections. Relative paths are taken from folder_.
  foreign::Result Windows(const std::string& arguments) {
    return foreign::Run("{ cd " + Quote(folder_.path()) + " && SOURCE_DATE_EPOCH=1700000000 bash " +
                        Quote(WINE_EXEC_PATH) + " " + Quote(WindowsPath(program_ + "/mksfx.exe")) + " " + arguments +
                        "; }");
  }
  foreign::Result Linux(const std::string& arguments) {
    return foreign::Run("{ cd " + Quote(folder_.path()) + " && SOURCE_DATE_EPOCH=1700000000 " + Quote(MKSFX_PATH) + " " +
                        arguments + "; }");
  }

  scratch::Folder folder_;
  std::string program_;
};

TEST_F(WindowsChecks, RefusesInItsOwnWordsAndWritesNothing) {
  std::vector<uint8_t> unstamped = scratch::JunkImage(5000, 3);
  unstamped[0] = 'M', unstamped[1] = 'Z';
  scratch::WriteFile(folder_ / "roh.exe", unstamped);
  std::vector<uint8_t> edited = scratch::ReadFile(STUB_PATH);
  edited[edited.size() / 2] ^= 1;  // what a resource editor's change amounts to
  scratch::WriteFile(folder_ / "geaendert.exe", edited);
  fs::create_directory(folder_ / "ausgabe");
  struct Case {
    const char* arguments;
    int status;
    const char* said;  // the whole of what mksfx.exe says, its first line for usage errors
  };
  const std::string selfCheck =
      ": fails its own self-check (the extractor says \"Der Selbstentpacker ist beschädigt.\"), so the package "
      "would not start. A stub cannot be changed after its build (no resource editor, no patch): use it as the "
      "build made it, and sign the finished file instead\n";
  const Case cases[] = {
      {"--stub roh.exe dist -o paket.exe", 1, "roh.exe"},
      {"--stub geaendert.exe dist -o paket.exe", 1, "geaendert.exe"},
      {"dist -o 'Korvalin SFX\\sfxstub.exe'", 1, ""},
      {"dist -o CON", 1, "mksfx: CON: Windows reserves this name for a device; give another name, such as paket.exe\n"},
      {"dist -o nul.exe", 1, "mksfx: nul.exe: Windows reserves this name for a device; give another name, such as paket.exe\n"},
      {"dist -o 'ausgabe\\'", 1, "mksfx: ausgabe\\: names a folder; give the file to write, such as ausgabe\\paket.exe\n"},
      {"dist -o .", 1, "mksfx: .: names a folder; give the file to write, such as .\\paket.exe\n"},
      {"dist -o 'dist\\app.exe'", 1,
       "mksfx: dist\\app.exe: is the output file, which the package would replace; give -o another name\n"},
      {"dist -o x.exe -o y.exe", 2, "mksfx: -o/--output given twice: it takes one output file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    foreign::Result run = Windows(c.arguments);
    std::string said = WithoutCarriageReturns(run.output);
    EXPECT_EQ(run.status, c.status) << said;
    std::string expected = c.said;
    // Expands the short forms in the table: a text starting with "mksfx: " is complete, a bare
    // name such as "roh.exe" becomes "mksfx: roh.exe" plus selfCheck, and an empty one stays empty
    // and leads to the looser check below.
    if (expected.find("mksfx: ") != 0) {
      expected = expected.empty() ? "" : "mksfx: " + expected + selfCheck;
    }
    if (expected.empty()) {
      EXPECT_TRUE(said.find(": is the stub ") != std::string::npos) << said;
    } else if (c.status == 2) {
      // Only the first line counts for usage errors. Output without a newline gives npos + 1,
      // which is 0, so the empty string is compared and the check fails.
      EXPECT_EQ(said.substr(0, said.find('\n') + 1), expected);
    } else {
      EXPECT_EQ(said, expected);
    }
  }
  // One case named the installed stub as the output and another a file of the source tree; both
  // must still hold their old bytes.
  EXPECT_TRUE(scratch::ReadFile(program_ + "/sfxstub.exe") == scratch::ReadFile(STUB_PATH));
  EXPECT_EQ(scratch::ReadFile(folder_ / "dist/app.exe"), scratch::Noise(3000, 1));
  for (const char* made : {"paket.exe", "x.exe", "y.exe", "CON.exe", "ausgabe/.exe", "..exe"}) {
    EXPECT_FALSE(fs::exists(folder_ / made)) << made;
  }
}

TEST_F(WindowsChecks, OptionsStandAnywhere) {
  // The output name need not follow -o directly: with -q between them, paket.exe is still the
  // output and dist the source, as the next run confirms by testing paket.exe.
  ASSERT_EQ(Windows("-o -q paket.exe dist").output, "");
  foreign::Result test = Windows("--test -q paket.exe");
  EXPECT_EQ(test.status, 0) << test.output;
  // Seven entries are the five files of the tree plus the folders Docs/ and Docs/alt/.
  EXPECT_EQ(WithoutCarriageReturns(test.output), "No errors: all 7 entries of paket.exe are sound.\n");
  foreign::Result list = Windows("--list -q paket.exe");
  EXPECT_EQ(list.status, 0) << list.output;
  // Both builders list the same package, the one mksfx.exe wrote, so the texts may differ only in
  // line ends.
  EXPECT_EQ(WithoutCarriageReturns(list.output), Linux("--list -q paket.exe").output);
}

TEST_F(WindowsChecks, ExcludeIgnoresCaseTakesBackslashesAndNamesWhatMatchedNothing) {
  struct Case {
    const char* windows;  // what a Windows user types
    const char* linux;    // what leaves the same out on Linux
    const char* notes;    // what mksfx.exe says on standard error
  };
  // The Linux side matches case exactly, so '*.txt' there needs two patterns, one for LIESMICH.TXT
  // and one for Notiz.txt. In the last case nothing matches, so the Linux run excludes nothing,
  // and the note shows the pattern with '/' in place of the typed backslashes.
  const Case cases[] = {
      {"--exclude '*.pdb' --exclude '*.txt'", "--exclude '*.PDB' --exclude '*.TXT' --exclude '*.txt'", ""},
      {"--exclude 'docs\\alt\\'", "--exclude Docs/alt/", ""},
      {"--exclude 'DOCS\\*.HTML'", "--exclude 'Docs/*.html'", ""},
      {"--exclude 'dist\\docs\\' --exclude '*.bak'", "",
       "mksfx: note: --exclude 'dist/docs/' matched nothing; entry names do not begin with the folder's own name "
       "\"dist\" (without --keep-root): you may mean --exclude 'docs/'\n"
       "mksfx: note: --exclude '*.bak' matched nothing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    foreign::Result windows = Windows(std::string("--dry-run ") + c.windows + " dist 2>/dev/null");
    foreign::Result linux = Linux(std::string("--dry-run ") + c.linux + " dist 2>/dev/null");
    EXPECT_EQ(windows.status, 0) << windows.output;
    EXPECT_EQ(WithoutCarriageReturns(windows.output), linux.output);
    // The order of the redirections matters: standard error first goes where standard output
    // points, then standard output is thrown away, leaving just the notes.
    foreign::Result notes = Windows(std::string("--dry-run ") + c.windows + " dist 2>&1 >/dev/null");
    EXPECT_EQ(WithoutCarriageReturns(notes.output), c.notes);
  }
}

}  // namespace
