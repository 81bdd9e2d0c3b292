// Entry names become paths below the destination, whatever the archive holds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/extract/drive_test.h"

namespace {

std::string Path(const std::string& name) {
  char* path = BuildEntryPath(name.data(), (int)name.size());
  std::string result(path);
  FreeBlock(path);
  return result;
}

class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    state = {};
    std::strcpy(state.destPath, "C:\\Ziel\\");
    state.destPathLength = 8;
  }
};

struct Case {
  std::string name;
  std::string path;
};

TEST_F(Names, StayBelowTheDestination) {
  const Case cases[] = {
      {"docs/readme.txt", "C:\\Ziel\\docs\\readme.txt"},
      {"docs/", "C:\\Ziel\\docs"},
      {"../../x.txt", "C:\\Ziel\\NONAME\\NONAME\\x.txt"},
      {"/abs.txt", "C:\\Ziel\\NONAME\\abs.txt"},
      {"a//b", "C:\\Ziel\\a\\NONAME\\b"},
      {"c:/x", "C:\\Ziel\\c_\\x"},
      {"a\\b.txt", "C:\\Ziel\\a_b.txt"},
      {"..\\..\\evil.txt", "C:\\Ziel\\.._.._evil.txt"},
      {"\\\\server\\share\\x", "C:\\Ziel\\__server_share_x"},
      {"what?.txt", "C:\\Ziel\\what_.txt"},
      {std::string("a\x07" "b", 3), "C:\\Ziel\\a_b"},
      {std::string("a\0b", 3), "C:\\Ziel\\a_b"},
      {"readme.", "C:\\Ziel\\readme"},
      {"readme  ", "C:\\Ziel\\readme"},
      {"...", "C:\\Ziel\\NONAME"},
      {". . /x", "C:\\Ziel\\NONAME\\x"},
      {" lead", "C:\\Ziel\\ lead"},
      {"", "C:\\Ziel\\NONAME"},
      {"/", "C:\\Ziel\\NONAME"},
      {"x<y>z|\"*", "C:\\Ziel\\x_y_z___"},
      {"\x7f\xff", "C:\\Ziel\\\x7f\xa0"},
      {"\x9a" "ber", "C:\\Ziel\\\xdc" "ber"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path(c.name), c.path) << "name: " << c.name;
}

// A folder "." is where it stands, as tar-made archives ("./a.txt") mean it; a file's own
// name "." stays the NONAME it always was, and ".." is cleaned as ever.
TEST_F(Names, DotFoldersAreLeftOut) {
  const Case cases[] = {
      {"./a.txt", "C:\\Ziel\\a.txt"},
      {"./sub/b.txt", "C:\\Ziel\\sub\\b.txt"},
      {"a/./b", "C:\\Ziel\\a\\b"},
      {"a/././b", "C:\\Ziel\\a\\b"},
      {"./sub/", "C:\\Ziel\\sub"},
      {"a/./", "C:\\Ziel\\a"},
      {"./", "C:\\Ziel"},
      {"././", "C:\\Ziel"},
      {".", "C:\\Ziel\\NONAME"},
      {"a/.", "C:\\Ziel\\a\\NONAME"},
      {".//x", "C:\\Ziel\\NONAME\\x"},
      {"./../x", "C:\\Ziel\\NONAME\\x"},
      {"./.hidden", "C:\\Ziel\\.hidden"},
      {". /x", "C:\\Ziel\\NONAME\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path(c.name), c.path) << "name: " << c.name;
  // Below a drive root the destination itself keeps its backslash.
  std::strcpy(state.destPath, "C:\\");
  state.destPathLength = 3;
  EXPECT_EQ(Path("./"), "C:\\");
  EXPECT_EQ(Path("./a.txt"), "C:\\a.txt");
}

TEST_F(Names, DeviceNamesGetAPrefix) {
  const Case cases[] = {
      {"con", "C:\\Ziel\\_con"},
      {"CON.txt", "C:\\Ziel\\_CON.txt"},
      {"nul.tar.gz", "C:\\Ziel\\_nul.tar.gz"},
      {"Nul.", "C:\\Ziel\\_Nul"},
      {"nul ", "C:\\Ziel\\_nul"},
      {"nul .txt", "C:\\Ziel\\_nul .txt"},
      {"aux/prn/x", "C:\\Ziel\\_aux\\_prn\\x"},
      {"com1", "C:\\Ziel\\_com1"},
      {"LPT9.log", "C:\\Ziel\\_LPT9.log"},
      {"com\xfd", "C:\\Ziel\\_com\xb2"},  // OEM superscript two
      {"clock$", "C:\\Ziel\\_clock$"},
      {"CONIN$.x", "C:\\Ziel\\_CONIN$.x"},
      {"conout$", "C:\\Ziel\\_conout$"},
      // Names that only resemble a device stay as they are.
      {"com0", "C:\\Ziel\\com0"},
      {"com10", "C:\\Ziel\\com10"},
      {"console", "C:\\Ziel\\console"},
      {"nul_", "C:\\Ziel\\nul_"},
      {"xnul", "C:\\Ziel\\xnul"},
      {"lpt", "C:\\Ziel\\lpt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path(c.name), c.path) << "name: " << c.name;
}

TEST_F(Names, LongNamesAreSizedExactly) {
  std::string name(65535, 'a');
  name[100] = '/';
  std::string path = Path(name);
  EXPECT_EQ(path.size(), 8u + 65535u);
  EXPECT_EQ(path.find('/'), std::string::npos);
  std::string shortOnes;
  for (int i = 0; i < 1000; i++) shortOnes += "/";
  EXPECT_EQ(Path(shortOnes).size(), 8u + 1000 * 7 - 1);  // NONAME and a backslash each, last one dropped
}

TEST(NameChars, OnlyTheNineAndControlBytesAreRefused) {
  for (int b = 0; b < 256; b++) {
    bool refused = b < 0x20 || std::strchr("\"*/:<>?\\|", b) != nullptr;
    EXPECT_EQ(IsNameChar((unsigned char)b), refused ? 0 : 1) << b;
  }
}

class Directories : public DriveTest {
 protected:
  int Ensure(const char* path, int isFile, int probe) {
    char buffer[300];
    std::strcpy(buffer, path);
    int result = EnsureDirectories(buffer, probe ? ProbeFolder : isFile ? EnsureFileFolders : EnsureFolder);
    EXPECT_STREQ(buffer, path) << "the path is restored";
    return result;
  }
  int Boxes() {
    int n = 0;
    for (const std::string& line : host::Transcript()) n += line.rfind("box ", 0) == 0;
    return n;
  }
};

TEST_F(Directories, FilePathCreatesTheParentsOnly) {
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\b\\f.txt", 1, 0), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a/b"));
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel/a/b/f.txt"));
  EXPECT_EQ(host::CallCount(host::Call::CreateDirectory), 3);
  EXPECT_EQ(Ensure("C:\\f.txt", 1, 0), 1);
  EXPECT_EQ(host::CallCount(host::Call::CreateDirectory), 3);
}

// The next file of the folder the last file path reached is taken without a call; another
// folder, a folder path or a probe in between, or ForgetReachedFolder make it climb again.
TEST_F(Directories, TheFolderTheLastFileReachedNeedsNoCall) {
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\f.txt", 1, 0), 1);
  auto calls = [] { return host::CallCount(host::Call::CreateDirectory); };
  EXPECT_EQ(calls(), 2);
  std::string before = host::CurrentDirectory();
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\g.txt", 1, 0), 1);
  EXPECT_EQ(host::CurrentDirectory(), before) << "no probe was made";
  // Gone behind the extractor's back: the memory holds until something drops it.
  std::filesystem::remove_all(root / "c/Ziel/a");
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel/a"));
  ForgetReachedFolder();
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a"));
  EXPECT_EQ(calls(), 3);
  // A folder path that succeeds is the folder reached, for its own files and for the
  // folders below it, which climb no higher; a probe drops it.
  EXPECT_EQ(Ensure("C:\\Ziel\\a", 0, 0), 1);
  std::filesystem::remove_all(root / "c/Ziel/a");
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel/a"));
  EXPECT_EQ(Ensure("C:\\Ziel", 0, 1), 1);
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a"));
  before = host::CurrentDirectory();
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\b", 0, 0), 2);
  EXPECT_EQ(host::CurrentDirectory(), before) << "C:\\Ziel\\a was not entered again";
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a/b"));
  std::filesystem::remove_all(root / "c/Ziel/a/b");
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\b\\i.txt", 1, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel/a/b"));
  // A folder path that fails drops it.
  ForgetReachedFolder();
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  std::FILE* blocker = std::fopen((root / "c/Ziel/a/x").c_str(), "w");
  std::fclose(blocker);
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\x\\y", 0, 0), 0);
  EXPECT_EQ(Boxes(), 1);
  std::filesystem::remove_all(root / "c/Ziel/a");
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\h.txt", 1, 0), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a"));
  // A file of the folder above it is another folder.
  EXPECT_EQ(Ensure("C:\\Ziel\\f.txt", 1, 0), 1);
  EXPECT_EQ(Boxes(), 1);
}

TEST_F(Directories, FolderModeOnAnExistingFolderCreatesNothing) {
  std::filesystem::create_directories(root / "c/Ziel/docs");
  EXPECT_EQ(Ensure("C:\\Ziel\\docs", 0, 0), 1);
  EXPECT_EQ(host::CallCount(host::Call::CreateDirectory), 0);
  EXPECT_EQ(Boxes(), 0);
}

TEST_F(Directories, AFileInTheWayFailsOnce) {
  std::filesystem::create_directories(root / "c/Ziel");
  std::FILE* f = std::fopen((root / "c/Ziel/a").c_str(), "w");
  std::fclose(f);
  EXPECT_EQ(Ensure("C:\\Ziel\\a\\b", 0, 0), 0);
  EXPECT_EQ(state.aborted, 1);
  ASSERT_EQ(host::Transcript().size(), 1u);
  EXPECT_EQ(host::Transcript()[0],
            "box Fehler \"Das Verzeichnis kann nicht erzeugt werden.\" ok error -> ok");
}

// A folder path must leave room for an 8.3 name: 247 characters are made, 248 refused
// before anything is tried, in either mode; a chain of over a hundred folders is made in
// order without recursion.
TEST_F(Directories, FolderPathsTooLongForWindowsAreRefusedBeforeAnything) {
  std::string deep = "C:\\Ziel";
  while (deep.size() + 2 <= 247) deep += "\\a";
  ASSERT_EQ(deep.size(), 247u);
  EXPECT_EQ(Ensure(deep.c_str(), 0, 0), 2);  // made here
  EXPECT_TRUE(std::filesystem::is_directory(root / "c/Ziel/a/a/a"));
  int made = host::CallCount(host::Call::CreateDirectory);
  EXPECT_EQ(made, 1 + (247 - 7) / 2);
  EXPECT_EQ(Boxes(), 0);
  struct {
    std::string path;
    int isFile;
  } refused[] = {{deep + "b", 0}, {deep + "b\\f.txt", 1}, {"C:\\" + std::string(245, 'x') + "\\y\\z", 0}};
  for (auto& r : refused) {
    state.aborted = 0;
    char buffer[300];
    std::strcpy(buffer, r.path.c_str());
    EXPECT_EQ(EnsureDirectories(buffer, r.isFile ? EnsureFileFolders : EnsureFolder), 0) << r.path;
    EXPECT_EQ(r.path, buffer);
    EXPECT_EQ(state.aborted, 1);
  }
  EXPECT_EQ(host::CallCount(host::Call::CreateDirectory), made);
  EXPECT_EQ(Boxes(), 3);
  EXPECT_FALSE(std::filesystem::exists(root / ("c/" + std::string(245, 'x'))));
}

// The limit is for folders to be made: one that exists is entered and used at any length,
// and a file path is refused at 260 (quietly) only after its folders were found. A folder
// too long to create is reported even for a file that could not have been created anyway.
TEST_F(Directories, ExistingFoldersOfAnyLengthAreUsed) {
  std::string existing = "C:\\" + std::string(247, 'e');  // 250
  std::filesystem::create_directories(root / ("c/" + std::string(247, 'e')));
  struct {
    std::string path;
    EnsureMode mode;
    int result, boxes;
  } cases[] = {
      {existing, EnsureFolder, 1, 0},
      {existing + "\\" + std::string(8, 'f'), EnsureFileFolders, 1, 0},     // 259
      {existing + "\\" + std::string(9, 'f'), EnsureFileFolders, 0, 0},     // 260: quiet
      {existing + "\\sub", EnsureFolder, 0, 1},                             // 254 to make
      {existing + "\\sub\\f", EnsureFileFolders, 0, 1},
      {existing + "\\" + std::string(9, 's') + "\\f", EnsureFileFolders, 0, 1},  // 262 in a 260 to make
      {"C:\\Ziel\\" + std::string(252, 'f'), EnsureFileFolders, 0, 0},      // 260 below a short one
  };
  for (auto& c : cases) {
    state.aborted = 0;
    host::Reset();
    host::MapDrive('C', (root / "c").string());
    char buffer[300];
    std::strcpy(buffer, c.path.c_str());
    EXPECT_EQ(EnsureDirectories(buffer, c.mode), c.result) << c.path.size();
    EXPECT_EQ(c.path, buffer);
    EXPECT_EQ(state.aborted, 1 - c.result) << c.path.size();
    EXPECT_EQ(Boxes(), c.boxes) << c.path.size();
    EXPECT_EQ(host::CallCount(host::Call::CreateDirectory), 0) << c.path.size();
  }
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel"));
}

TEST_F(Directories, ProbeEntersTheDeepestFolderAndCreatesNothing) {
  host::SetCurrentDirectory("C:\\");
  std::filesystem::create_directories(root / "c/Neu");
  EXPECT_EQ(Ensure("C:\\Neu\\Ordner\\tief", 0, 1), 1);
  EXPECT_EQ(host::CurrentDirectory(), "C:\\Neu");
  EXPECT_FALSE(std::filesystem::exists(root / "c/Neu/Ordner"));
  EXPECT_EQ(Ensure("Q:\\x", 0, 1), 1);  // an unknown drive: nothing, no message
  EXPECT_EQ(Boxes(), 0);
}

}  // namespace
