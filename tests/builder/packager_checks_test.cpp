// What mksfx says before packing about what would go wrong on the user's side: a stub that
// would not start, an output that is no file or would replace one being read, patterns that
// leave nothing out, and the small texts around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "builder/source_tree.h"
#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;
using mksfxtest::Mksfx;

// Runs the mksfx program through a shell and checks its exit status, its messages and the files it
// leaves. Refusals are kept in tables: each case gets a fresh scratch folder, prepares it, runs
// mksfx inside it and compares the folder before and after. The other tests cover the placing of
// options, patterns that match nothing, the wording of messages and the size limit; one calls the
// pattern matcher directly. In these tests status 1 stands for input that is refused and 2 for a
// command line that is wrong in itself.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The iterator gives no fixed order, so the names are sorted to make two listings comparable.
// Folders are listed too, so a stray empty one is noticed.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each case prepares `f` (src/ with two files, stub.exe a sound stub) and gives the
// arguments; the run must fail with the words and leave every file as it was.
struct Refusal {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  const char* title;
  // Called once src/ and stub.exe exist. The result goes into the shell command unquoted, so it
  // may hold several arguments.
  std::function<std::string(const scratch::Folder&)> arguments;
  int status;
  const char* words;
};

// GoogleTest finds this overload by argument type and prints the title for a failed case instead
// of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.title; }

class RefusedBeforePacking : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedBeforePacking, SaysWhyAndChangesNothing) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "src", {{"a.txt", scratch::Prose(3000, 1)}, {"sub/b.txt", scratch::Bytes("b\n")}});
  mksfxtest::FakeStub(f);
  // Must come before the listing: some cases write files of their own here, such as edited.exe or
  // in.zip, and these would otherwise look like something mksfx left behind.
  std::string arguments = GetParam().arguments(f);
  std::vector<std::string> before = Listing(f.path());
  std::vector<std::vector<uint8_t>> contents;
  // A folder gets an empty vector, so that contents[i] keeps belonging to before[i].
  for (const std::string& path : before) contents.push_back(fs::is_regular_file(path) ? scratch::ReadFile(path) : std::vector<uint8_t>{});
  // Run from inside the folder, so that relative names like src and stub.exe resolve and the
  // messages repeat them in that short form.
  foreign::Result run = foreign::Run("cd " + Quote(f.path()) + " && " + Quote(MKSFX_PATH) + " " + arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  // rfind with position 0 can match only at the very start, so nothing may be printed ahead of the
  // message.
  EXPECT_EQ(run.output.rfind("mksfx: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().words)) << run.output;
  // Fatal on a difference, because the loop below reads every path of the old listing again.
  ASSERT_EQ(Listing(f.path()), before);
  for (size_t i = 0; i < before.size(); i++) {
    if (fs::is_regular_file(before[i])) {
      // Comparing inside EXPECT_TRUE makes a failure print the path rather than byte values.
      EXPECT_TRUE(scratch::ReadFile(before[i]) == contents[i]) << before[i];
    }
  }
}

// Writes a copy of stub.exe with one bit changed and returns its bare name, which fits the run
// inside the folder. stub.exe itself stays as it was.
std::string Edited(const scratch::Folder& f, size_t at) {
  std::vector<uint8_t> stub = scratch::ReadFile(f / "stub.exe");
  // The remainder keeps the position inside a stub of any length but zero: 300 in a stub of 256
  // bytes would hit byte 44. XOR with a non-zero value is certain to change the byte.
  stub[at % stub.size()] ^= 0x20;
  scratch::WriteFile(f / "edited.exe", stub);
  return "edited.exe";
}

// Leaves out the stub's file name, so the same words serve for roh.exe and edited.exe.
const char* const SelfCheck =
    "fails its own self-check (the extractor says \"Der Selbstentpacker ist beschädigt.\"), so the package would "
    "not start. A stub cannot be changed after its build";

// The output is compared as a file, not as text: src/../stub first gets its .exe and is then
// recognised as ./stub.exe. A name that has an extension, like src/a.txt, keeps it.
INSTANTIATE_TEST_SUITE_P(
    Stub, RefusedBeforePacking,
    testing::Values(
        Refusal{"unstamped",
                [](const scratch::Folder& f) {
                  std::vector<uint8_t> image = scratch::JunkImage(5000, 3);
                  // With the MZ signature the junk begins like a Windows program, yet the refusal
                  // expected is still the one about the self-check.
                  image[0] = 'M', image[1] = 'Z';
                  scratch::WriteFile(f / "roh.exe", image);
                  return "--stub roh.exe src -o paket.exe";
                },
                1, SelfCheck},
        // A resource editor's change: one byte in the middle, one in the header.
        Refusal{"edited_after_the_build", [](const scratch::Folder& f) { return "--stub " + Edited(f, 300) + " src -o p.exe"; },
                1, SelfCheck},
        Refusal{"edited_header", [](const scratch::Folder& f) { return "--stub " + Edited(f, 2) + " src -o p.exe"; }, 1,
                SelfCheck},
        Refusal{"edited_for_from_zip",
                [](const scratch::Folder& f) {
                  // Packed from within src, so the entry is called a.txt and the archive lands
                  // beside the stub. The case shows that --from-zip checks the stub too.
                  foreign::Run("cd " + Quote(f / "src") + " && zip -q ../in.zip a.txt");
                  return "--stub " + Edited(f, 400) + " --from-zip in.zip -o p.exe";
                },
                1, SelfCheck},
        Refusal{"output_is_the_stub", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o stub.exe"); }, 1,
                "stub.exe: is the stub stub.exe itself, which the package would replace; give -o another name"},
        Refusal{"output_is_the_stub_by_another_path",
                [](const scratch::Folder&) { return std::string("--stub ./stub.exe src -o src/../stub"); }, 1,
                "src/../stub.exe: is the stub ./stub.exe itself"},
        Refusal{"output_is_the_list",
                [](const scratch::Folder& f) {
                  // The list names a file that exists, so the clash with the output is the only
                  // thing to refuse. Its .exe extension lets list and output have the same name.
                  scratch::WriteFile(f / "liste.exe", "src/a.txt\n");
                  return "--stub stub.exe @liste.exe -o liste.exe";
                },
                1, "liste.exe: is the list liste.exe itself"},
        Refusal{"output_is_a_file_being_packed",
                [](const scratch::Folder&) { return std::string("--stub stub.exe src -o src/a.txt"); }, 1,
                "src/a.txt: is the output file, which the package would replace"},
        Refusal{"output_is_a_source", [](const scratch::Folder&) { return std::string("--stub stub.exe src/a.txt -o src/a.txt"); },
                1, "src/a.txt: is the output file itself"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.title); });

TEST(RefusedBeforePacking, AStubOfAnySizeFromTheKitPassesAndAnEarlierPackageInTheTreeIsLeftOut) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "src", {{"a.txt", scratch::Bytes("a\n")}});
  std::string stub = mksfxtest::JunkStub(f, 70000);
  // The second run finds the first run's p.exe inside the tree it packs. It has to succeed and
  // leave that file out; otherwise the package would hold two entries and the "one entry" check
  // below would fail.
  for (int run = 0; run < 2; run++) {
    foreign::Result pack = Mksfx("-q --stub " + Quote(stub) + " " + Quote(f / "src") + " -o " + Quote(f / "src/p.exe"));
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  foreign::Result test = Mksfx("--test " + Quote(f / "src/p.exe"));
  EXPECT_EQ(test.status, 0) << test.output;
  // The image is counted without the archive behind it, so the figure is the size asked of
  // JunkStub.
  EXPECT_TRUE(Contains(test.output, "OK      (image): 70000 bytes, the self-check passes")) << test.output;
  EXPECT_TRUE(Contains(test.output, "No errors: the one entry of ")) << test.output;
}

// Cases with status 2 are decided from the arguments alone: the stubs a and b do not exist, yet
// the repeated option is what gets reported. The joined forms --output=x.exe and -oy.exe count as
// the same option. "con" is refused although it is an ordinary file name on other systems, since
// the package is meant for Windows.
INSTANTIATE_TEST_SUITE_P(
    Output, RefusedBeforePacking,
    testing::Values(
        Refusal{"folder_with_a_slash", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o ausgabe/"); }, 1,
                "ausgabe/: names a folder; give the file to write, such as ausgabe/paket.exe"},
        Refusal{"dot", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o ."); }, 1,
                ".: names a folder; give the file to write"},
        Refusal{"dot_dot", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o src/.."); }, 1,
                "src/..: names a folder"},
        Refusal{"existing_folder_with_exe",
                [](const scratch::Folder& f) {
                  // The name looks like a proper output file; only what is on the disk shows that
                  // it is a folder.
                  fs::create_directory(f / "p.exe");
                  return "--stub stub.exe src -o p.exe";
                },
                1, "p.exe: names a folder"},
        Refusal{"device", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o /dev/null"); }, 1,
                "/dev/null: names a device, not a file; give the name of the file to write"},
        Refusal{"windows_device", [](const scratch::Folder&) { return std::string("--stub stub.exe src -o con"); }, 1,
                "con: Windows reserves this name for a device"},
        Refusal{"output_twice", [](const scratch::Folder&) { return std::string("src -o x.exe -o y.exe"); }, 2,
                "mksfx: -o/--output given twice: it takes one output file\n"},
        Refusal{"output_twice_in_long_form", [](const scratch::Folder&) { return std::string("src --output=x.exe -oy.exe"); },
                2, "-o/--output given twice"},
        Refusal{"stub_twice", [](const scratch::Folder&) { return std::string("--stub a --stub b src -o x.exe"); }, 2,
                "--stub given twice"},
        Refusal{"option_for_a_value", [](const scratch::Folder&) { return std::string("src -o --method store"); }, 2,
                "-o needs a value, but --method follows it"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.title); });

TEST(Options, StandAnywhereOnTheLine) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "src", {{"a.txt", scratch::Bytes("a\n")}, {"b.txt", scratch::Bytes("b\n")}});
  std::string stub = mksfxtest::FakeStub(f), out = f / "p.exe";
  // -q stands between -o and its value: it is taken as an option, and -o still gets the path after
  // it. By contrast, --method in the same place is refused in the table above. The empty output
  // shows that -q took effect.
  ASSERT_EQ(Mksfx("--stub " + Quote(stub) + " -o -q " + Quote(out) + " " + Quote(f / "src")).output, "");
  foreign::Result list = Mksfx("--list -q " + Quote(out));
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(Contains(list.output, "Archive: " + out)) << list.output;
  foreign::Result test = Mksfx("--test -q " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
  // -q drops the line for each entry but keeps the closing one, compared here in full.
  EXPECT_EQ(test.output, "No errors: all 2 entries of " + out + " are sound.\n");
  // "--" still ends the options: what follows is a SOURCE, whatever it looks like.
  foreign::Result dashed = Mksfx("--stub " + Quote(stub) + " -o " + Quote(out) + " -- -q");
  // Status 1, not 2: -q was looked up as a file and not found, so the command line itself was
  // accepted.
  EXPECT_EQ(dashed.status, 1) << dashed.output;
  EXPECT_TRUE(Contains(dashed.output, "mksfx: -q: No such file or directory")) << dashed.output;
}

// --exclude patterns that leave nothing out get a note each (on stderr, not under -q), with
// the likely slip named; what they leave out is the same as before.
TEST(Exclude, NamesEveryPatternThatMatchedNothing) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "dist", {{"docs/x.html", scratch::Bytes("x")}, {"app.PDB", scratch::Bytes("p")},
                                   {"a.txt", scratch::Bytes("a")}});
  struct Case {
    const char* options;
    // Compared with the whole of stderr, so an extra note fails the case as well.
    const char* notes;    // "" for none
    const char* entries;  // what --dry-run lists last
  };
  // Without --keep-root the entry is docs/x.html, so 'dist/docs/' misses it and the note suggests
  // 'docs/'; with --keep-root the same pattern matches and no note appears. '*.pdb' misses app.PDB
  // because case counts here, and the entry stays in the listing. In the second case docs/ does
  // match and gets no note.
  const Case cases[] = {
      {"--exclude 'dist/docs/'",
       "mksfx: note: --exclude 'dist/docs/' matched nothing; entry names do not begin with the folder's own name "
       "\"dist\" (without --keep-root): you may mean --exclude 'docs/'\n",
       "docs/x.html"},
      {"--exclude docs/ --exclude '*.pdb' --exclude 'fehlt/*'",
       "mksfx: note: --exclude '*.pdb' matched nothing\nmksfx: note: --exclude 'fehlt/*' matched nothing\n", "app.PDB"},
      {"--keep-root --exclude 'dist/docs/'", "", "dist/app.PDB"},
      {"-q --exclude '*.pdb'", "", "docs/x.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The order of the redirections matters: stderr first goes where stdout points, then stdout is
    // thrown away, which leaves only the notes. The other way round would discard both.
    foreign::Result run = foreign::Run("{ cd " + Quote(f.path()) + " && " + Quote(MKSFX_PATH) + " -n " + c.options +
                                       " dist 2>&1 >/dev/null; }");
    // A pattern that matches nothing is worth a note but is no error.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.notes);
    // The same command with stderr discarded instead, to see the listing alone.
    foreign::Result listed =
        foreign::Run("{ cd " + Quote(f.path()) + " && " + Quote(MKSFX_PATH) + " -n " + c.options + " dist 2>/dev/null; }");
    EXPECT_TRUE(Contains(listed.output, c.entries)) << listed.output;
  }
}

TEST(Exclude, CaseBlindMatchingAsWindowsNeedsIt) {
  struct Case {
    const char* pattern;
    const char* name;
    // folder is passed on to the matcher; exactly and caseBlind are the answers expected with case
    // respected and with case ignored.
    bool folder, exactly, caseBlind;
  };
  // Ignoring case has to reach accented letters and ranges too: [a-c] takes the B of B.BIN. The
  // last row guards against folding too much: ä and Ö share their first UTF-8 byte but are
  // different letters.
  const Case cases[] = {
      {"*.pdb", "bin/app.PDB", false, false, true},     {"*.txt", "LIESMICH.TXT", false, false, true},
      {"Docs/", "docs", true, false, true},             {"über/*.TXT", "Über/a.txt", false, false, true},
      {"[a-c]*.bin", "B.BIN", false, false, true},      {"*.pdb", "app.pdb", false, true, true},
      {"ä*", "Ö", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(sourcetree::Excluded({c.pattern}, c.name, c.folder, true), c.caseBlind);
    EXPECT_EQ(sourcetree::Excluded({c.pattern}, c.name, c.folder, false), c.exactly);
  }
}

TEST(SmallTexts, SayWhatHappenedInGoodEnglish) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "one", {{"a.txt", scratch::Bytes("a\n")}});
  fs::create_directory(f / "leer");
  std::string stub = mksfxtest::FakeStub(f);
  ASSERT_EQ(Mksfx("-q --stub " + Quote(stub) + " " + Quote(f / "one") + " -o " + Quote(f / "a.exe")).status, 0);
  foreign::Result test = Mksfx("--test " + Quote(f / "a.exe"));
  // "/" binds tighter than "+", so the path is joined first and the text is then put around it. A
  // single entry has its own wording, unlike "all 2 entries".
  EXPECT_TRUE(Contains(test.output, "No errors: the one entry of " + f / "a.exe" + " is sound.\n")) << test.output;

  // An empty folder: the same status with --dry-run as packing it.
  foreign::Result pack = Mksfx("--stub " + Quote(stub) + " " + Quote(f / "leer") + " -o " + Quote(f / "b.exe"));
  // Given neither stub nor output, the dry run must still print the same text as the real run, so
  // the message cannot depend on either.
  foreign::Result dry = Mksfx("--dry-run " + Quote(f / "leer"));
  EXPECT_EQ(pack.status, 1);
  EXPECT_EQ(dry.status, pack.status);
  EXPECT_EQ(dry.output, pack.output);

  // A list's fault names the list and the line.
  scratch::WriteFile(f / "liste.txt", "# Reihenfolge\n" + f / "one" + "\n\n" + f / "fehlt.txt\n");
  foreign::Result listed = Mksfx("--stub " + Quote(stub) + " @" + Quote(f / "liste.txt") + " -o " + Quote(f / "c.exe"));
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.output, "mksfx: " + f / "liste.txt" + ":4: " + f / "fehlt.txt" + ": No such file or directory\n");
}

// With faults, -q keeps them and the last line; the sound entries go unsaid.
TEST(SmallTexts, QuietTestShowsOnlyTheFaults) {
  scratch::Folder f;
  mksfxtest::MakeTree(f / "src", {{"a.txt", scratch::Prose(20000, 4)}, {"b.txt", scratch::Bytes("b\n")}});
  std::string out = f / "p.exe";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(f)) + " " + Quote(f / "src") + " -o " + Quote(out)).status, 0);
  std::vector<uint8_t> bytes = scratch::ReadFile(out);
  std::string marker = "a.txt";
  // Finds the first mention of the name, expected in the entry's local header, where the packed
  // data follows soon after the name.
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  // 200 bytes on from the name lies within a.txt's data, provided the 20000 bytes of prose pack to
  // more than that. With a much shorter or more repetitive text the change could hit another part
  // of the archive.
  at[200] ^= 0x55;
  scratch::WriteFile(out, bytes);
  foreign::Result test = Mksfx("-q --test " + Quote(out));
  EXPECT_EQ(test.status, 1);
  // Cutting at the first colon shows that the output opens with the fault, with no line before it.
  EXPECT_EQ(test.output.substr(0, test.output.find(':')), "FAILED  a.txt") << test.output;
  // The count in brackets covers both entries, though b.txt is not mentioned by name.
  EXPECT_TRUE(Contains(test.output, "\n1 fault in " + out + " (2 entries).\n")) << test.output;
  EXPECT_FALSE(Contains(test.output, "OK")) << test.output;
}

// The 2 GiB limit names the largest files and what to do; sparse files, nothing is read.
TEST(SmallTexts, TwoGigabytesNameTheLargestAndWhatToDo) {
  struct Case {
    std::vector<std::pair<const char*, uint64_t>> files;
    const char* words;
    // Must not appear: advice to pack fewer files is no help when one file is too large, and a
    // tiny file does not belong among the largest.
    const char* notWords;
  };
  // The first file is 2^31 - 1 bytes, one short of 2 GiB, so headers and stub push it over. In the
  // second case no file is too large alone, but together they make 2400000010 bytes; the three
  // largest are named in falling order and klein.txt is not.
  const Case cases[] = {
      {{{"riesig.bin", 2147483647}},
       "riesig.bin alone is 2147483647 bytes, too large for any archive of this extractor stored: pack it compressed "
       "(without --method store), or ship it beside the package",
       "fewer"},
      {{{"eins.bin", 900000000}, {"zwei.bin", 800000000}, {"drei.bin", 700000000}, {"klein.txt", 10}},
       "the largest files: src/eins.bin (900000000 bytes), src/zwei.bin (800000000 bytes), src/drei.bin (700000000 "
       "bytes). Split them into several packages, or pack them compressed (without --method store)",
       "klein"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps the first case's huge file out of the second one's sum.
    scratch::Folder f;
    fs::create_directory(f / "src");
    for (const auto& [name, size] : c.files) {
      // resize_file needs a file that exists, so an empty one is written first and then stretched
      // to its size.
      scratch::WriteFile(f / "src/" + name, "");
      fs::resize_file(f / "src/" + name, size);
    }
    mksfxtest::FakeStub(f);
    foreign::Result run = foreign::Run("cd " + Quote(f.path()) + " && " + Quote(MKSFX_PATH) +
                                       " -q --method store --stub stub.exe src -o p.exe");
    // The refusal is printed in spite of -q, which does not silence errors.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "mksfx: p.exe: stored, the files make ")) << run.output;
    EXPECT_TRUE(Contains(run.output, c.words)) << run.output;
    EXPECT_FALSE(Contains(run.output, c.notWords)) << run.output;
    // The refusal must not leave a begun package behind.
    EXPECT_FALSE(fs::exists(f / "p.exe"));
  }
}

}  // namespace
