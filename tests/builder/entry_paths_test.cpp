// The paths the extractor will write, as mksfx checks them before packing or wrapping: the
// room the longest one leaves for the destination, and names the extractor's cleaning would
// change or write to one place. Folder packing, --from-zip, --list and --test agree.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/zipwriter.h"
#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;
using mksfxtest::Mksfx;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Entries as names: folders end in '/'.
std::string MakeZip(const scratch::Folder& folder, const std::vector<std::string>& names) {
  std::vector<zipwriter::Entry> entries;
  for (const std::string& name : names) {
    entries.push_back(zipwriter::Stored(name, name.back() == '/' ? std::vector<uint8_t>{} : scratch::Bytes("x")));
    if (name.back() == '/') entries.back().externalAttributes = 0x10;
  }
  scratch::WriteFile(folder / "in.zip", zipwriter::Write({}, entries));
  return folder / "in.zip";
}

std::string MakeTree(const scratch::Folder& folder, const std::vector<std::string>& names) {
  std::vector<mksfxtest::File> files;
  for (const std::string& name : names) files.push_back({name, name.back() == '/' ? std::vector<uint8_t>{} : scratch::Bytes("x")});
  mksfxtest::MakeTree(folder / "src", files);
  return folder / "src";
}

std::string Wrap(const scratch::Folder& folder, const std::string& in, foreign::Result& run) {
  std::string out = folder / "paket.exe";
  run = Mksfx("--stub " + Quote(mksfxtest::FakeStub(folder)) + " --from-zip " + Quote(in) + " -o " + Quote(out));
  return out;
}

const std::string D60(60, 'd');

struct RoomCase {
  const char* title;
  std::vector<std::string> names;
  int room;                          // -1: refused
  std::vector<std::string> tooLong;  // the names the refusal lists
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.title; }

class Room : public testing::TestWithParam<RoomCase> {};

// A file's full path stays under 260 characters, a folder's under 248, the destination
// ending in a backslash; the same figure from the folder, the wrapped archive and both views.
TEST_P(Room, IsTheLongestDestinationEveryEntryFits) {
  const RoomCase& c = GetParam();
  scratch::Folder folder;
  std::string tree = MakeTree(folder, c.names), in = MakeZip(folder, c.names);
  std::string figure = "extracts into destinations of up to " + std::to_string(c.room) + " characters";
  foreign::Result dry = Mksfx("--dry-run " + Quote(tree)), wrap;
  std::string out = Wrap(folder, in, wrap);
  foreign::Result test = Mksfx("--test " + Quote(in));
  if (c.room < 0) {
    for (const foreign::Result& run : {dry, wrap}) {
      EXPECT_EQ(run.status, 1) << run.output;
      for (const std::string& name : c.tooLong) {
        // A folder is named with its final '/' in an archive, without it as a source.
        std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        EXPECT_TRUE(Contains(run.output, path + (run.output.find(path + "/: ") != std::string::npos ? "/" : "") + ": " +
                                             std::to_string(path.size()) +
                                             " characters below the destination, too long to extract even into C:\\A\\"))
            << run.output;
      }
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(test.status, 1) << test.output;
    EXPECT_TRUE(Contains(test.output, "too long to extract even into C:\\A\\")) << test.output;
    return;
  }
  ASSERT_EQ(dry.status, 0) << dry.output;
  ASSERT_EQ(wrap.status, 0) << wrap.output;
  for (const foreign::Result& run : {dry, wrap}) {
    EXPECT_EQ(Contains(run.output, "warning: the longest entry, "), c.room < 100) << run.output;
    if (c.room < 100) {
      EXPECT_TRUE(Contains(run.output, "up to " + std::to_string(c.room) + " characters;")) << run.output;
    }
  }
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_TRUE(Contains(test.output, "OK      (paths): " + figure)) << test.output;
  foreign::Result list = Mksfx("--list " + Quote(out)), wrapped = Mksfx("--test " + Quote(out));
  EXPECT_TRUE(Contains(list.output, "\nPaths: " + figure)) << list.output;
  EXPECT_TRUE(Contains(wrapped.output, "(paths): " + figure)) << wrapped.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Room,
    testing::Values(
        // The destination is a folder the extractor may create: under 248 with its backslash.
        RoomCase{"short_file", {"a.txt"}, 248, {}},
        // 259 - 254: the file path limit.
        RoomCase{"file_of_254", {std::string(250, 'f') + ".txt"}, 5, {}},
        RoomCase{"file_of_255", {std::string(251, 'f') + ".txt"}, -1, {std::string(251, 'f') + ".txt"}},
        // 247 - 242: a folder the extractor creates.
        RoomCase{"folder_of_242", {std::string(242, 'o') + "/"}, 5, {}},
        RoomCase{"folder_of_243", {std::string(243, 'o') + "/"}, -1, {std::string(243, 'o') + "/"}},
        // A file's folder counts too: 247 - 200 beats 259 - 202.
        RoomCase{"folder_of_a_short_file", {std::string(200, 'o') + "/f"}, 47, {}},
        RoomCase{"long_file_in_a_folder", {std::string(100, 'o') + "/" + std::string(150, 'f')}, 8, {}},
        RoomCase{"room_of_99", {std::string(148, 'o') + "/", "kurz.txt"}, 99, {}},
        RoomCase{"room_of_100", {std::string(147, 'o') + "/", "kurz.txt"}, 100, {}},
        // Six nested folders of 60 characters (373 in all): refused, every such name at once.
        RoomCase{"six_nested_folders",
                 {D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/datei.txt", "ok.txt",
                  D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/zwei.txt"},
                 -1,
                 {D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/datei.txt",
                  D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/" + D60 + "/zwei.txt"}}),
    [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.title); });

struct NameCase {
  const char* title;
  std::vector<std::string> names;
  std::vector<std::string> said;  // each in the refusal of --from-zip and in --test
  bool folderToo;                 // the same names in a folder are refused as well
  bool testFails;                 // --test finds a fault (the extractor would ask or fail), not only notes
  const char* wrapSays = "";      // and this in the refusal of --from-zip
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, AreRefusedWithWhatTheExtractorWouldMakeOfThem) {
  const NameCase& c = GetParam();
  scratch::Folder folder;
  std::string in = MakeZip(folder, c.names);
  foreign::Result wrap;
  std::string out = Wrap(folder, in, wrap);
  EXPECT_EQ(wrap.status, 1) << wrap.output;
  EXPECT_FALSE(fs::exists(out));
  foreign::Result test = Mksfx("--test " + Quote(in));
  EXPECT_EQ(test.status, c.testFails ? 1 : 0) << test.output;
  EXPECT_TRUE(Contains(wrap.output, c.wrapSays)) << wrap.output;
  for (const std::string& said : c.said) {
    EXPECT_TRUE(Contains(wrap.output, said)) << wrap.output;
    EXPECT_TRUE(Contains(test.output, said)) << test.output;
  }
  if (!c.folderToo) return;
  foreign::Result dry = Mksfx("--dry-run " + Quote(MakeTree(folder, c.names)));
  EXPECT_EQ(dry.status, 1) << dry.output;
  // Named by the refusal: the name, or the folder in it that is refused.
  for (const std::string& name : c.names) EXPECT_TRUE(Contains(dry.output, name.substr(0, name.find('/')))) << dry.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Names,
    testing::Values(
        NameCase{"colon", {"a:b"}, {"a:b: Windows does not allow \":\" in file names; the extractor would write it as \"a_b\""}, true, false},
        NameCase{"device", {"NUL.txt"}, {"NUL.txt: Windows reserves this name for a device; the extractor would write it as \"_NUL.txt\""}, true, false},
        NameCase{"final_dot", {"ende."}, {"ende.: Windows drops a blank or dot at the end of a name; the extractor would write it as \"ende\""}, true, false},
        NameCase{"final_blanks", {"leer.txt  "}, {"leer.txt  : Windows drops a blank or dot at the end of a name; the extractor would write it as \"leer.txt\""}, true, false},
        NameCase{"final_blank_of_a_folder", {"ordner /a.txt"}, {"ordner /a.txt: Windows drops a blank or dot at the end of a name; the extractor would write it as \"ordner\\a.txt\""}, true, false},
        NameCase{"backslash", {"sub\\back.txt"}, {"sub\\back.txt: Windows does not allow \"\\\" in file names; the extractor would write it as \"sub_back.txt\""}, true, false},
        NameCase{"parent", {"../evil.txt"}, {"../evil.txt: \"..\" would lead out of the destination folder; the extractor would write it as \"NONAME\\evil.txt\""}, false, false},
        NameCase{"absolute", {"/abs.txt"}, {"/abs.txt: an absolute path; the extractor would write it as \"NONAME\\abs.txt\""}, false, false},
        NameCase{"drive", {"C:/x.txt"}, {"C:/x.txt: a drive letter at its start; the extractor would write it as \"C_\\x.txt\""}, false, false},
        NameCase{"twice", {"same.txt", "same.txt"}, {"same.txt: a second entry of this name: the extractor would ask the user whether to replace the first"}, false, true},
        NameCase{"case_blind", {"Readme.txt", "README.TXT"}, {"README.TXT: Windows takes it for the same file as \"Readme.txt\" (names differ only in case)"}, true, true},
        NameCase{"file_where_a_folder_goes", {"a", "a/b.txt"}, {"a/b.txt: needs a folder where the entry \"a\" is a file"}, false, true},
        NameCase{"all_at_once",
                 {"ok.txt", "a:b", "NUL.txt", "../evil.txt", "C:/x.txt"},
                 {"a:b: ", "NUL.txt: ", "../evil.txt: ", "C:/x.txt: "},
                 false, false,
                 "4 names cannot be stored in the archive; rename them in "}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.title); });

// What the extractor's cleaning leaves alone stays: "./" folders, names with dots inside,
// folders given twice.
TEST(Names, ThatTheExtractorWritesAsTheyAreAreWrapped) {
  scratch::Folder folder;
  std::string in = MakeZip(folder, {"./a.txt", "sub/", "sub/", "sub/.hidden", "x.tar.gz", "Gr\x94\xE1" "e.txt"});
  foreign::Result wrap;
  std::string out = Wrap(folder, in, wrap);
  ASSERT_EQ(wrap.status, 0) << wrap.output;
  foreign::Result test = Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output;
}

}  // namespace
