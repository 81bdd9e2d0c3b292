// The walk over the sources: order, names, attributes and what it refuses.
#include "builder/source_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "builder/failure.h"
#include "builder/zipwriter.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;

// Folders end in '/'; files get their own path as content.
void MakeTree(const std::string& root, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (p.back() == '/') {
      fs::create_directories(root + "/" + p);
    } else {
      // Parents are made on demand, so "a/sub/deep.txt" needs no "a/sub/" before it in the list.
      fs::create_directories(fs::path(root + "/" + p).parent_path());
      scratch::WriteFile(root + "/" + p, p);
    }
  }
}

std::vector<std::string> Names(const std::vector<sourcetree::Item>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.name);
  return names;
}

// Turns a refusal into its message, and a successful walk into the empty string. Only Failure is
// caught; any other exception passes through and fails the test.
std::string Refusal(const std::vector<std::string>& sources, const sourcetree::Options& options = {}) {
  try {
    sourcetree::Collect(sources, options);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// Byte order puts capitals before small letters, and "a-b.txt" before "a/" because '-' (0x2D) is
// below '/' (0x2F). The umlaut is compared in its stored form, the single byte 0x8E, which lies
// above all ASCII and so comes last. "a/sub/" gets an entry of its own though the tree names only
// the file in it.
TEST(SourceTree, StoredNamesInByteOrderWithFoldersBeforeTheirContents) {
  scratch::Folder folder;
  std::string src = folder / "src";
  MakeTree(src, {"b.txt", "a/", "a/z.txt", "a/Y.txt", "a-b.txt", "A.txt", "a/sub/deep.txt", "leer/", "Ärger.txt"});
  EXPECT_EQ(Names(sourcetree::Collect({src}, {})),
            (std::vector<std::string>{"A.txt", "a-b.txt", "a/", "a/Y.txt", "a/sub/", "a/sub/deep.txt", "a/z.txt",
                                      "b.txt", "leer/", "\x8E" "rger.txt"}));
}

TEST(SourceTree, KeepRootAndFileSourcesAndMergedFolders) {
  scratch::Folder folder;
  MakeTree(folder / "one", {"docs/a.txt"});
  MakeTree(folder / "two", {"docs/b.txt", "c.txt"});
  scratch::WriteFile(folder / "single.txt", "x");
  // Without keepRoot a source folder's own name is dropped, so one/docs and two/docs become the
  // same "docs/", listed once with the files of both. A file given as a source goes by its last
  // path part.
  EXPECT_EQ(Names(sourcetree::Collect({folder / "one", folder / "two", folder / "single.txt"}, {})),
            (std::vector<std::string>{"c.txt", "docs/", "docs/a.txt", "docs/b.txt", "single.txt"}));
  sourcetree::Options keep;
  keep.keepRoot = true;
  // The slash after "one" changes nothing: the root is still stored as "one/". With the roots
  // kept, the two docs folders no longer meet.
  EXPECT_EQ(Names(sourcetree::Collect({folder / "one/", folder / "two"}, keep)),
            (std::vector<std::string>{"one/", "one/docs/", "one/docs/a.txt", "two/", "two/c.txt", "two/docs/",
                                      "two/docs/b.txt"}));
}

TEST(SourceTree, AttributesAndSizes) {
  scratch::Folder folder;
  MakeTree(folder / "src", {"rw.txt", "ro.txt", "sub/"});
  // The mode is changed only after MakeTree has written the file. Byte order then fixes the
  // indices used below: ro.txt, rw.txt, sub/.
  chmod((folder / "src/ro.txt").c_str(), 0444);
  auto items = sourcetree::Collect({folder / "src"}, {});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].attributes, 0x21u);  // ro.txt: read-only, archive
  // MakeTree writes each file's own path into it, and "ro.txt" has six characters.
  EXPECT_EQ(items[0].size, 6u);
  EXPECT_EQ(items[1].attributes, 0x20u);
  // A folder carries the directory bit alone, without the archive bit that files get.
  EXPECT_EQ(items[2].attributes, 0x10u);
  EXPECT_TRUE(items[2].folder);
}

TEST(SourceTree, SkipsTheOutputFileInsideASource) {
  scratch::Folder folder;
  MakeTree(folder / "src", {"a.txt", "b.txt"});
  // An earlier package there is left out; any other file would be lost to the new one.
  scratch::WriteFile(folder / "src/paket.exe", zipwriter::Write(scratch::JunkImage(), {}));
  sourcetree::Options options;
  options.exclude = folder / "src/paket.exe";
  EXPECT_EQ(Names(sourcetree::Collect({folder / "src"}, options)), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The same earlier package is passed over when the walk meets it inside a folder, but refused
  // when it is named as a source itself.
  EXPECT_NE(Refusal({folder / "src/paket.exe"}, options), "");
  // b.txt holds just the text "b.txt", which is no package, so leaving it out silently would lose
  // it.
  options.exclude = folder / "src/b.txt";
  EXPECT_EQ(Refusal({folder / "src"}, options),
            folder / "src/b.txt: is the output file, which the package would replace; give -o another name");
}

TEST(SourceTree, FollowsLinksButNotIntoLoops) {
  scratch::Folder folder;
  MakeTree(folder / "src", {"real/f.txt"});
  fs::create_directory_symlink(folder / "src/real", folder / "src/link");
  // The linked folder is stored like an ordinary one, with its own copy of the entries: f.txt
  // appears under both names.
  EXPECT_EQ(Names(sourcetree::Collect({folder / "src"}, {})),
            (std::vector<std::string>{"link/", "link/f.txt", "real/", "real/f.txt"}));
  // This link leads from src/real back up to src, a folder the walk is still inside, so following
  // it would never end. The earlier link pointed to a sibling and was harmless.
  fs::create_directory_symlink(folder / "src", folder / "src/real/back");
  EXPECT_NE(Refusal({folder / "src"}).find("leads back into a folder"), std::string::npos);
}

struct RefusedCase {
  // Becomes part of the test's name, so it must be unique and keep to letters, digits and
  // underscores.
  const char* title;
  std::vector<std::string> paths;  // made in src/ (two sources: one/ and two/ when prefixed so)
  const char* words;
  std::vector<std::string> moreWords = {};  // further parts of the same message
};

class Refused : public testing::TestWithParam<RefusedCase> {};

// The part of each path before the first '/' names the source folder and the rest is made inside
// it: "src/sub/aux.c" gives the source src and the entry sub/aux.c. The refusal must contain the
// expected words; text around them is not compared.
TEST_P(Refused, BeforeAnythingIsRead) {
  scratch::Folder folder;
  std::vector<std::string> sources;
  for (const std::string& p : GetParam().paths) {
    std::string source = p.substr(0, p.find('/'));
    MakeTree(folder / source, {p.substr(p.find('/') + 1)});
    // Each source is passed once, in order of first appearance. The five paths under src/ in one
    // case must give one source, or its entries would collide with themselves.
    if (std::find(sources.begin(), sources.end(), folder / source) == sources.end()) sources.push_back(folder / source);
  }
  std::string refusal = Refusal(sources);
  EXPECT_NE(refusal.find(GetParam().words), std::string::npos) << refusal;
  for (const std::string& words : GetParam().moreWords) EXPECT_NE(refusal.find(words), std::string::npos) << refusal;
}

// The case with four names has five paths: ok.txt is fine and not counted, and the folder 世界 is
// reported itself rather than the file in it. A name with two unstorable characters counts once
// and lists both. The cases that differ only in case within src/ need a file system that tells
// Read.me from READ.ME.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(RefusedCase{"euro_sign", {"src/5€.txt"}, "5€.txt: the name holds \"€\""},
                    RefusedCase{"colon", {"src/a:b.txt"}, "a:b.txt: Windows does not allow \":\""},
                    RefusedCase{"device", {"src/sub/aux.c"}, "sub/aux.c: Windows reserves this name"},
                    RefusedCase{"trailing_dot", {"src/name."}, "Windows drops a blank or dot"},
                    RefusedCase{"twice", {"one/a.txt", "two/a.txt"}, "gives the entry \"a.txt\" a second time"},
                    RefusedCase{"twice_with_umlauts",
                                {"one/Größen/Übung/Straße.txt", "two/Größen/Übung/Straße.txt"},
                                "gives the entry \"Größen/Übung/Straße.txt\" a second time"},
                    RefusedCase{"four_names_at_once",
                                {"src/Preis €.txt", "src/sub/™.txt", "src/世界/a.txt", "src/x≠y€.txt", "src/ok.txt"},
                                "4 names cannot be stored in the archive; rename them:\n  ",
                                {"src/Preis €.txt: the name holds \"€\", which code page 850",
                                 "src/sub/™.txt: the name holds \"™\", which",
                                 "src/世界: the name holds \"世\" and \"界\", which",
                                 "src/x≠y€.txt: the name holds \"≠\" and \"€\", which"}},
                    RefusedCase{"case", {"src/Read.me", "src/READ.ME"}, "names differ only in case"},
                    RefusedCase{"file_and_folder", {"one/docs", "two/DOCS/x"}, "names differ only in case"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.title); });

TEST(SourceTree, RefusesWhatIsNeitherFileNorFolder) {
  scratch::Folder folder;
  fs::create_directory(folder / "src");
  // Opening a pipe that has no writer blocks, so the walk has to refuse it by its type; trying to
  // read it would hang the test.
  ASSERT_EQ(mkfifo((folder / "src/pipe").c_str(), 0600), 0);
  EXPECT_NE(Refusal({folder / "src"}).find("pipe: neither a file nor a folder"), std::string::npos);
  EXPECT_NE(Refusal({folder / "missing"}).find("missing: No such file"), std::string::npos);
}

struct ExcludeCase {
  const char* title;
  std::vector<std::string> patterns;
  std::vector<std::string> names;  // what is left of the tree below
};

class Excludes : public testing::TestWithParam<ExcludeCase> {};

// Patterns are matched against entry names, which here begin below src/. The expected lists also
// show which folders stay: one is left out only when a pattern matches it, not because its
// contents are gone.
TEST_P(Excludes, LeaveOutWhatMatchesWithAllItHolds) {
  scratch::Folder folder;
  MakeTree(folder / "src", {"a.txt", "a.txt~", "docs/b.tmp", "docs/c.txt", ".git/config", "sub/.git/x", "sub/.gitignore"});
  sourcetree::Options options;
  options.excludePatterns = GetParam().patterns;
  EXPECT_EQ(Names(sourcetree::Collect({folder / "src"}, options)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Excludes,
    testing::Values(
        ExcludeCase{"backups_at_any_depth", {"*~"},
                    {".git/", ".git/config", "a.txt", "docs/", "docs/b.tmp", "docs/c.txt", "sub/", "sub/.git/", "sub/.git/x",
                     "sub/.gitignore"}},
        ExcludeCase{"git_folders_only", {".git/"}, {"a.txt", "a.txt~", "docs/", "docs/b.tmp", "docs/c.txt", "sub/", "sub/.gitignore"}},
        ExcludeCase{"whole_name", {"docs/*.tmp"},
                    {".git/", ".git/config", "a.txt", "a.txt~", "docs/", "docs/c.txt", "sub/", "sub/.git/", "sub/.git/x",
                     "sub/.gitignore"}},
        ExcludeCase{"a_folder_and_repeated", {"docs", "*~", ".git*"}, {"a.txt", "sub/"}}),
    [](const testing::TestParamInfo<ExcludeCase>& info) { return std::string(info.param.title); });

TEST(SourceTree, StatedOrderKeepsTheSourcesOrderAndAFileGivenTwiceAtItsFirstPlace) {
  scratch::Folder folder;
  MakeTree(folder / "dist", {"b.txt", "SETUP.EXE", "LIESMICH.TXT", "daten/x.bin"});
  sourcetree::Options options;
  options.statedOrder = true;
  // Byte order would put LIESMICH.TXT before SETUP.EXE. Here the sources' order decides, and both
  // files are met again inside dist without a second entry or a refusal. What remains of dist
  // follows in byte order.
  EXPECT_EQ(Names(sourcetree::Collect({folder / "dist/SETUP.EXE", folder / "dist/LIESMICH.TXT", folder / "dist"}, options)),
            (std::vector<std::string>{"SETUP.EXE", "LIESMICH.TXT", "b.txt", "daten/", "daten/x.bin"}));
  // Another file under a name already given is still refused.
  scratch::WriteFile(folder / "SETUP.EXE", "other");
  // The two SETUP.EXE are different files on disk, unlike the repeated path above, so one entry
  // cannot stand for both.
  EXPECT_NE(Refusal({folder / "SETUP.EXE", folder / "dist"}, options).find("gives the entry \"SETUP.EXE\" a second time"),
            std::string::npos);
}

TEST(SourceTree, ReadsAListOfSources) {
  scratch::Folder folder;
  scratch::WriteFile(folder / "liste.txt", "# zuerst das Setup\r\ndist/SETUP.EXE\r\n\r\ndist/\n");
  // Comment lines and blank lines are dropped, CRLF and LF both end a line, and the order and the
  // final '/' of "dist/" are kept.
  EXPECT_EQ(sourcetree::ReadList(folder / "liste.txt"), (std::vector<std::string>{"dist/SETUP.EXE", "dist/"}));
  // As Notepad saves UTF-8: a byte order mark in front.
  scratch::WriteFile(folder / "notepad.txt", "\xEF\xBB\xBF" "Bücher/\r\nLIESMICH.TXT\r\n");
  EXPECT_EQ(sourcetree::ReadList(folder / "notepad.txt"), (std::vector<std::string>{"Bücher/", "LIESMICH.TXT"}));
  scratch::WriteFile(folder / "leer.txt", "# nichts\n\n");
  // A list with nothing but comments has to raise a Failure; returning an empty vector would reach
  // FAIL.
  try {
    sourcetree::ReadList(folder / "leer.txt");
    FAIL() << "an empty list was taken";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("leer.txt: the list names no sources"), std::string::npos);
  }
}

}  // namespace
