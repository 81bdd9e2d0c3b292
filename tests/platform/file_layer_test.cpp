// The file layer of the stand-in behaves as the extractor meets it on Windows.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/platform/machine.h"

namespace {

// Builds the string from the returned length rather than the terminator, so a wrong count shows
// too. Usable only for results shorter than MAX_PATH: for longer ones the call returns the needed
// size, which exceeds the buffer.
std::string FullPath(const char* name) {
  char buffer[MAX_PATH];
  DWORD n = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  return n == 0 ? "<fail>" : std::string(buffer, n);
}

using FullPathTest = Machine;

// The cases rest on C:\Temp being the current directory: "out" and "C:x" land there, while "D:x"
// starts at the root of D. Parent steps stop at the root, a final backslash and the case of the
// drive letter are kept, and dots and spaces ending a name are dropped. An empty name fails.
TEST_F(FullPathTest, ResolvesLikeWindows) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"D:\\Out", "D:\\Out"},
      {"D:\\Out\\", "D:\\Out\\"},
      {"d:/x/y.txt", "d:\\x\\y.txt"},
      {"out", "C:\\Temp\\out"},
      {"..\\a\\.\\b", "C:\\a\\b"},
      {"C:\\a\\b\\..", "C:\\a"},
      {"C:\\a\\b\\..\\", "C:\\a\\"},
      {"C:\\..\\..", "C:\\"},
      {"C:\\a\\.", "C:\\a"},
      {"C:\\a\\\\b", "C:\\a\\b"},
      {"C:\\a\\name. .", "C:\\a\\name"},
      {"\\x", "C:\\x"},
      {"C:x", "C:\\Temp\\x"},
      {"D:x", "D:\\x"},
      {"D:", "D:\\"},
      {"", "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.in), c.out) << c.in;
}

TEST_F(FullPathTest, ShortBufferGetsNeededSizeAndStaysUntouched) {
  char buffer[8] = "keep";
  // "D:\Output" has 9 characters, and the needed size counts the terminator: 10. A result that
  // fits would be reported without it.
  EXPECT_EQ(GetFullPathNameA("D:\\Output", sizeof buffer, buffer, nullptr), 10u);
  EXPECT_STREQ(buffer, "keep");
  char cwd[4];
  // The same rule here: "C:\Temp" is 7 characters, 8 with the terminator.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof cwd, cwd), 8u);
}

TEST_F(FullPathTest, CurrentDirectoryMustBeAnExistingFolder) {
  Put("c/Temp/file", "x");
  // Neither a missing folder nor a file may become the current directory.
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Missing"));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Temp\\file"));
  EXPECT_TRUE(SetCurrentDirectoryA("D:\\"));
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\Temp\\"));
  char cwd[MAX_PATH];
  // The final backslash given above is not reported back.
  EXPECT_EQ(std::string(cwd, GetCurrentDirectoryA(MAX_PATH, cwd)), "C:\\Temp");
  // The final backslash Windows keeps counts: a folder of 258 characters may be entered, one
  // of 259 not.
  std::string folder = "D:\\" + std::string(127, 'a') + "\\" + std::string(127, 'b');
  // 3 + 127 + 1 + 127 = 258; two names are needed because a single one of that length would be too
  // long itself.
  ASSERT_EQ(folder.size(), static_cast<size_t>(MAX_PATH - 2));
  ASSERT_TRUE(host::MakeFolders(folder) && host::MakeFolders(folder + "c"));
  EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  // A backslash supplied by the caller is not counted twice, so the 258 characters still fit.
  EXPECT_TRUE(SetCurrentDirectoryA((folder + "\\").c_str()));
  EXPECT_FALSE(SetCurrentDirectoryA((folder + "c").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

using FileTest = Machine;

TEST_F(FileTest, WriteSeekReadRoundTrip) {
  HANDLE f = CreateFileA("D:\\a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done;
  EXPECT_TRUE(WriteFile(f, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(GetFileSize(f, nullptr), 10u);
  // From the end: 10 - 4 = 6; then one back from there is 5.
  EXPECT_EQ(SetFilePointer(f, -4, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_CURRENT), 5u);
  // A seek before the start fails and leaves the position at 5, which is why the read below begins
  // with '5'.
  EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  char buffer[16];
  EXPECT_TRUE(ReadFile(f, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "56789");
  // Reading at the end succeeds with 0 bytes; a caller must look at the count, not the result, to
  // notice the end.
  EXPECT_TRUE(ReadFile(f, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(CloseHandle(f));
  // A closed handle is no longer valid, so closing it twice is reported.
  EXPECT_FALSE(CloseHandle(f));
  EXPECT_EQ(Get("d/a.bin"), "0123456789");
  // A newly created file carries the archive attribute although only FILE_ATTRIBUTE_NORMAL was
  // asked for.
  EXPECT_EQ(GetFileAttributesA("D:\\a.bin"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

// Each case must fail with its own error code, since a caller may tell a missing file from a
// missing folder or a protected one. The hidden file is refused because CREATE_ALWAYS is called
// without the hidden attribute.
TEST_F(FileTest, RefusesWhatWindowsRefuses) {
  Put("d/ro.txt", "old");
  ASSERT_TRUE(SetFileAttributesA("D:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  Put("d/hidden.txt", "old");
  ASSERT_TRUE(SetFileAttributesA("D:\\hidden.txt", FILE_ATTRIBUTE_HIDDEN));
  std::filesystem::create_directory(root + "/d/dir");
  struct Case {
    const char* name;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"D:\\dir", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"D:\\missing\\a.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"D:\\none.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"D:\\ro.txt", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"D:\\hidden.txt", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"D:\\a?.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"E:\\a.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileA(c.name, GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A refused CREATE_ALWAYS must not have emptied the file first.
  EXPECT_EQ(Get("d/ro.txt"), "old");
  EXPECT_FALSE(DeleteFileA("D:\\ro.txt"));
  EXPECT_FALSE(DeleteFileA("D:\\dir"));
  // Dropping the read-only attribute is what makes the deletion below possible.
  EXPECT_TRUE(SetFileAttributesA("D:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("D:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("D:\\ro.txt"));
  EXPECT_EQ(GetFileAttributesA("D:\\ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("D:\\dir"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FileTest, OpenFilesAndTheRunningImageAreLocked) {
  Put("c/Temp/paket.exe", "MZ");
  // Makes this file the running image, which can be opened for reading but neither overwritten nor
  // deleted.
  host::SetModulePath("C:\\Temp\\paket.exe");
  HANDLE self = CreateFileA("C:\\Temp\\paket.exe", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(self, INVALID_HANDLE_VALUE);
  // The bare name resolves against C:\Temp, so the lock must hold for the resolved file and not
  // just for the spelling used above.
  EXPECT_EQ(CreateFileA("paket.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA("C:\\Temp\\paket.exe"));

  HANDLE out = CreateFileA("D:\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  // Opened with share mode 0, the file cannot be deleted while the handle is open, not even by the
  // program that holds it.
  EXPECT_FALSE(DeleteFileA("D:\\x.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Only self and out count; the refused open left no handle behind.
  EXPECT_EQ(host::OpenHandleCount(), 2);
  CloseHandle(out);
  CloseHandle(self);
  EXPECT_TRUE(DeleteFileA("D:\\x.txt"));
  EXPECT_EQ(host::OpenHandleCount(), 0);
}

// The running image is read through blocks read ahead; every seek and read on it must come
// out as on any other file: across block ends, back and forth between far places, at and
// past the end, and longer than the blocks.
TEST_F(FileTest, ReadsOnTheRunningImageComeOutAsOnAnyOtherFile) {
  // Pseudo-random bytes from a fixed seed: the same on each run, and a read from a wrong place
  // does not match. The top byte is taken because the low bits of such a generator repeat after
  // short periods.
  std::string bytes(200003, '\0');
  uint32_t seed = 12345;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  Put("c/Temp/paket.exe", bytes);
  Put("d/copy.exe", bytes);
  host::SetModulePath("C:\\Temp\\paket.exe");
  HANDLE image = CreateFileA("C:\\Temp\\paket.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE other = CreateFileA("D:\\copy.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(image, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The order matters, since FILE_CURRENT steps start where the one before ended: after 600 bytes
  // from 150 the position is 750, and -700 leads to 50. The 100 bytes from 65500 run across 65536,
  // and -10 from the end asks for 100 bytes where 10 are left.
  struct Step {
    LONG distance;
    DWORD method;
    DWORD count;  // then read this many bytes
  } steps[] = {
      {0, FILE_BEGIN, 30},         {0, FILE_CURRENT, 46},       {65500, FILE_BEGIN, 100},
      {-46, FILE_END, 46},         {120, FILE_BEGIN, 30},       {190000, FILE_BEGIN, 22},
      {150, FILE_BEGIN, 600},      {-700, FILE_CURRENT, 5},     {131072, FILE_BEGIN, 1},
      {-10, FILE_END, 100},        {0, FILE_CURRENT, 10},       {300000, FILE_BEGIN, 10},
      {-1, FILE_BEGIN, 4},         {7, FILE_BEGIN, 150000},     {0, FILE_CURRENT, 0},
      {200003, FILE_BEGIN, 1},     {1, FILE_BEGIN, 200003},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.distance << " from " << step.method << ", " << step.count);
    DWORD imagePosition = SetFilePointer(image, step.distance, nullptr, step.method);
    // Fetched before the second seek, which may overwrite the thread's last error.
    DWORD imageError = GetLastError();
    DWORD otherPosition = SetFilePointer(other, step.distance, nullptr, step.method);
    EXPECT_EQ(imagePosition, otherPosition);
    EXPECT_EQ(imageError, GetLastError());
    // The buffers and counts start out different, so a call that fills in nothing cannot pass for
    // a match.
    std::string a(step.count, 'a'), b(step.count, 'b');
    DWORD imageDone = 1, otherDone = 2;
    EXPECT_EQ(ReadFile(image, a.data(), step.count, &imageDone, nullptr),
              ReadFile(other, b.data(), step.count, &otherDone, nullptr));
    // Stops the test here on a mismatch, as the contents can only be compared over equal lengths.
    ASSERT_EQ(imageDone, otherDone);
    EXPECT_EQ(a.substr(0, imageDone), b.substr(0, otherDone));
    // A move of 0 from the current position only reports it: after the read both files must stand
    // at the same place, also past the end.
    EXPECT_EQ(SetFilePointer(image, 0, nullptr, FILE_CURRENT), SetFilePointer(other, 0, nullptr, FILE_CURRENT));
  }
  EXPECT_TRUE(CloseHandle(image));
  EXPECT_TRUE(CloseHandle(other));
}

// The extractor must never hand a file call MAX_PATH characters or more (some Windows
// versions cut such a name to a prefix instead of refusing it): the stand-in refuses it as
// Windows does and, unless a test turns that off, ends the run loudly.
TEST_F(FileTest, PathsOfMaxPathOrMoreAreRefusedAndEndTheRun) {
  // 3 + 256 = 259 characters, the longest path that leaves room for the terminator in MAX_PATH;
  // one more letter makes 260.
  std::string longest = "D:\\" + std::string(MAX_PATH - 4, 'a');  // 259 characters: fine
  std::string tooLong = longest + "b";
  HANDLE fits = CreateFileA(longest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(fits, INVALID_HANDLE_VALUE);  // a single name of 256 characters is too long itself
  // With the abort off, the call returns and its error code can be checked; folders, the current
  // directory and attributes are refused in the same way.
  host::SetLongPathsAbort(false);
  EXPECT_EQ(CreateFileA(tooLong.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_FALSE(CreateDirectoryA(tooLong.c_str(), nullptr));
  EXPECT_FALSE(SetCurrentDirectoryA(tooLong.c_str()));
  EXPECT_EQ(GetFileAttributesA(tooLong.c_str()), INVALID_FILE_ATTRIBUTES);
  host::SetLongPathsAbort(true);
  // EXPECT_DEATH runs the call in a separate process and searches its error output for the text,
  // so the test itself survives the abort.
  EXPECT_DEATH(CreateFileA(tooLong.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), "260 characters");
  EXPECT_DEATH(SetFileAttributesA(tooLong.c_str(), 0), "260 characters");
  EXPECT_DEATH(ShellExecuteA(nullptr, "open", tooLong.c_str(), "", "D:\\", SW_SHOWNORMAL), "260 characters");
}

// As on Windows: a folder is made only with room for an 8.3 name behind it (247 characters,
// not 248), while one that exists at that length holds files of up to 259 characters.
TEST_F(FileTest, FoldersOf248AreNotMadeButExistingOnesHoldFilesTo259) {
  std::string folder = "D:\\" + std::string(244, 'f');
  // 3 + 244 = 247; the letter added below makes the refused 248.
  ASSERT_EQ(folder.size(), 247u);
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA((folder + "g").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  std::string existing = folder + "hhhhh";  // 252, made behind the program's back
  // Made through the host, as the 252 characters (247 + 5) are beyond what CreateDirectoryA
  // accepts.
  ASSERT_TRUE(host::MakeFolders(existing));
  EXPECT_TRUE(SetCurrentDirectoryA(existing.c_str()));
  std::string file = existing + "\\" + std::string(6, 'x');
  // 252 + 1 + 6 = 259, so a file fits where a further folder does not: the folder tried below has
  // only 254 characters and is still refused.
  ASSERT_EQ(file.size(), 259u);
  HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  CloseHandle(out);
  EXPECT_FALSE(CreateDirectoryA((existing + "\\x").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(FileTest, FoldersNeedTheirParentAndMustBeNew) {
  EXPECT_TRUE(CreateDirectoryA("D:\\Ziel", nullptr));
  // A final backslash is accepted and does not count as another level.
  EXPECT_TRUE(CreateDirectoryA("D:\\Ziel\\docs\\", nullptr));
  EXPECT_FALSE(CreateDirectoryA("D:\\Ziel", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last level is made: D:\a is missing, so the caller has to create the folders one by
  // one from the top.
  EXPECT_FALSE(CreateDirectoryA("D:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/d/Ziel/docs"));
}

// Windows finds a name in any letter case and keeps the spelling it was created with, so
// an archive with SUB/ and sub/ fills one folder, and SeTuP.ExE replaces SETUP.EXE.
TEST_F(FileTest, NamesAreFoundCaseBlindAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(CreateDirectoryA("D:\\SUB", nullptr));
  EXPECT_FALSE(CreateDirectoryA("D:\\sub", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE f = CreateFileA("D:\\sub\\Setup.Exe", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  // CREATE_NEW serves as the probe: it fails with ERROR_FILE_EXISTS only if the other spelling is
  // recognised as the same file.
  EXPECT_EQ(CreateFileA("d:\\Sub\\SETUP.EXE", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // Replaces the contents under a third spelling; the name on disk must stay Setup.Exe.
  f = CreateFileA("D:\\sUb\\sEtUp.eXe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done;
  WriteFile(f, "neu", 3, &done, nullptr);
  CloseHandle(f);
  // Set only after the writing is done, because CREATE_ALWAYS without the attribute is refused on
  // a hidden file.
  EXPECT_TRUE(SetFileAttributesA("D:\\SUB\\SETUP.EXE", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA("d:\\sub\\setup.exe"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(SetCurrentDirectoryA("D:\\sub"));
  char cwd[MAX_PATH];
  EXPECT_EQ(std::string(cwd, GetCurrentDirectoryA(MAX_PATH, cwd)), "D:\\sub");  // as given
  // The relative name goes through the current directory and comes out in the spelling found on
  // the host, for the folder as well as the file.
  EXPECT_EQ(host::HostPath("setup.exe"), root + "/d/SUB/Setup.Exe");
  // Only one of each on the host, spelt as created.
  std::vector<std::string> names;
  // Listed on the host itself, where a second SUB or Setup.Exe differing only in case would show
  // up. The iterator gives no fixed order, hence the sort.
  for (auto& e : std::filesystem::recursive_directory_iterator(root + "/d")) {
    names.push_back(e.path().string().substr(root.size()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"/d/SUB", "/d/SUB/Setup.Exe"}));
  EXPECT_EQ(Get("d/SUB/Setup.Exe"), "neu");
  EXPECT_TRUE(DeleteFileA("D:\\Sub\\SETUP.exe"));
  EXPECT_EQ(GetFileAttributesA("D:\\SUB\\Setup.Exe"), INVALID_FILE_ATTRIBUTES);
}

// The stand-in keeps what it read of a folder; names made there from outside it, at once
// after a lookup, are still found under any spelling, and names removed are gone.
TEST_F(FileTest, CaseBlindLookupsSeeNamesMadeBesideTheStandIn) {
  // Looks into the folder before the names exist, so that a listing kept from this lookup would be
  // out of date for the ones that follow.
  EXPECT_EQ(GetFileAttributesA("D:\\Alt.txt"), INVALID_FILE_ATTRIBUTES);
  for (int i = 0; i < 20; i++) {
    std::string name = "Neu" + std::to_string(i) + ".txt";
    Put("d/" + name, "x");
    EXPECT_NE(GetFileAttributesA(("D:\\NEU" + std::to_string(i) + ".TXT").c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  std::filesystem::remove(root + "/d/Neu4.txt");
  EXPECT_EQ(GetFileAttributesA("D:\\neu4.txt"), INVALID_FILE_ATTRIBUTES);
  // What the stand-in makes and removes itself it knows at once.
  ASSERT_TRUE(CreateDirectoryA("D:\\Sub", nullptr));
  for (int i = 0; i < 20; i++) {
    HANDLE f = CreateFileA(("D:\\sub\\made" + std::to_string(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_NE(GetFileAttributesA(("D:\\SUB\\MADE" + std::to_string(i)).c_str()), INVALID_FILE_ATTRIBUTES) << i;
  }
  // Deleted under another spelling than it was made with, and gone under both.
  EXPECT_TRUE(DeleteFileA("D:\\SUB\\MADE3"));
  EXPECT_EQ(GetFileAttributesA("D:\\sub\\made3"), INVALID_FILE_ATTRIBUTES);
  // After the deletion the old spelling must be forgotten too: the new file is Made3 on disk, not
  // made3.
  HANDLE again = CreateFileA("D:\\sub\\Made3", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_TRUE(std::filesystem::exists(root + "/d/Sub/Made3"));
}

// Letters of code page 1252 beyond ASCII pair up as on Windows; a character without a
// capital (sharp s) stays itself, and a new name keeps the spelling it is given.
TEST_F(FileTest, CaseBlindNamesCoverCodePage1252Letters) {
  // The literals are split after each hex escape, because letters such as b and e would otherwise
  // be read as further hex digits.
  struct Case {
    const char* created;
    const char* looked;
    bool same;
  } cases[] = {
      {"D:\\\xDC" "ber.txt", "D:\\\xFC" "BER.TXT", true},      // U umlaut
      {"D:\\\x8A" "a.txt", "D:\\\x9A" "A.txt", true},          // S caron
      {"D:\\\x9F" "y.txt", "D:\\\xFF" "Y.txt", true},          // Y diaeresis
      {"D:\\\xC6" "on.txt", "D:\\\xE6" "ON.txt", true},        // AE
      {"D:\\stra\xDF" "e.txt", "D:\\STRASSE.txt", false},      // sharp s has no capital here
      {"D:\\\xD7" "x.txt", "D:\\\xF7" "x.txt", false},         // times and division are no letters
  };
  for (const Case& c : cases) {
    HANDLE f = CreateFileA(c.created, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << c.created;
    CloseHandle(f);
    // Where same is false the lookup must miss: folding sharp s to SS, or the signs D7 and F7 by
    // their distance of 32, would join names that are different files.
    EXPECT_EQ(GetFileAttributesA(c.looked) != INVALID_FILE_ATTRIBUTES, c.same) << c.looked;
    // On the host the name consists of the code page 1252 bytes as given; the 3 skipped characters
    // are the drive and its backslash.
    EXPECT_TRUE(std::filesystem::exists(root + "/d/" + std::string(c.created + 3))) << c.created;
  }
}

TEST_F(FileTest, InjectedFaultsHitTheCountedCall) {
  // Calls are counted from 1: the second write fails, and the third takes only 2 of its bytes.
  host::FailCall(host::Call::Write, 2);
  host::ShortWrite(3, 2);
  HANDLE f = CreateFileA("D:\\a", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done;
  EXPECT_TRUE(WriteFile(f, "abc", 3, &done, nullptr));
  EXPECT_FALSE(WriteFile(f, "def", 3, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // A short write still reports success; only the count of 2 reveals that the 'i' was lost.
  EXPECT_TRUE(WriteFile(f, "ghi", 3, &done, nullptr));
  EXPECT_EQ(done, 2u);
  EXPECT_TRUE(WriteFile(f, "jkl", 3, &done, nullptr));
  CloseHandle(f);
  // "abc", nothing of "def", "gh" and "jkl". The failed write is counted as a call too, which
  // makes 4.
  EXPECT_EQ(Get("d/a"), "abcghjkl");
  EXPECT_EQ(host::CallCount(host::Call::Write), 4);
  EXPECT_EQ(host::CallCount(host::Call::Open), 1);
}

TEST_F(FileTest, ADiscardingHandleTakesWritesAndTimesButHoldsNothing) {
  host::FailCall(host::Call::Write, 2);
  // A handle without a file behind it: it counts as open and takes part in fault injection like
  // any other.
  HANDLE f = host::OpenDiscardingFile();
  EXPECT_EQ(host::OpenHandleCount(), 1);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(f, "abc", 3, &done, nullptr));
  EXPECT_EQ(done, 3u);
  EXPECT_FALSE(WriteFile(f, "def", 3, &done, nullptr));  // the injected fault still hits
  FILETIME utc = {0xE1D58000u, 0x01A8E79Fu};
  EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &utc));
  char buffer[4];
  // There are no contents to read, no position to move and no size to ask for, so code that writes
  // to such a handle must keep its own count of bytes.
  EXPECT_FALSE(ReadFile(f, buffer, 3, &done, nullptr));
  EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetFileSize(f, nullptr), INVALID_FILE_SIZE);
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_FALSE(CloseHandle(f));
  EXPECT_EQ(host::OpenHandleCount(), 0);
}

TEST_F(FileTest, LastWriteTimeSticksThroughLaterWrites) {
  // DOS dates count years from 1980 and store seconds halved: 21 is 2001, and 3 stands for 6
  // seconds.
  FILETIME local, utc;
  // 2001-02-03 04:05:06 local time, UTC+1.
  ASSERT_TRUE(DosDateTimeToFileTime((21 << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  HANDLE f = CreateFileA("D:\\t", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The time is set before the write on purpose: neither the later write nor the close may replace
  // it with the current time.
  EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &utc));
  DWORD done;
  WriteFile(f, "x", 1, &done, nullptr);
  CloseHandle(f);
  struct stat st;
  ASSERT_EQ(stat((root + "/d/t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 981169506);  // 2001-02-03 03:05:06 UTC
}

// The packed fields have room for values no calendar or clock has, such as month 13 in 4 bits or
// hour 24 in 5, so the conversion must check them. Seconds are stored halved, which makes 30 the
// first bad value.
TEST_F(FileTest, InvalidDosDatesAreRefused) {
  struct Case {
    WORD date, time;
  } cases[] = {
      {(20 << 9) | (0 << 5) | 1, 0},    // month 0
      {(20 << 9) | (13 << 5) | 1, 0},   // month 13
      {(20 << 9) | (1 << 5) | 0, 0},    // day 0
      {(21 << 9) | (2 << 5) | 29, 0},   // 29 February 2001
      {(20 << 9) | (1 << 5) | 1, 24 << 11},  // hour 24
      {(20 << 9) | (1 << 5) | 1, 60 << 5},   // minute 60
      {(20 << 9) | (1 << 5) | 1, 30},        // second 60
  };
  FILETIME ft;
  for (const Case& c : cases) EXPECT_FALSE(DosDateTimeToFileTime(c.date, c.time, &ft)) << c.date;
  EXPECT_TRUE(DosDateTimeToFileTime((20 << 9) | (2 << 5) | 29, 0, &ft));  // 2000 is a leap year
}

TEST_F(FileTest, FreeSpaceFiguresCanBeSetOrFailed) {
  DWORD spc, bps, free, total;
  EXPECT_TRUE(GetDiskFreeSpaceA("D:\\", &spc, &bps, &free, &total));
  EXPECT_EQ(bps, 512u);
  host::SetFreeSpace(8, 512, 10, 100);
  EXPECT_TRUE(GetDiskFreeSpaceA("D:\\", &spc, &bps, &free, &total));
  // 8 sectors of 512 bytes make a cluster of 4,096, and 10 free clusters make 40,960 bytes.
  EXPECT_EQ(spc * bps * free, 40960u);
  // From here the query itself fails, and its output values must not be relied on.
  host::FailFreeSpace();
  EXPECT_FALSE(GetDiskFreeSpaceA("D:\\", &spc, &bps, &free, &total));
}

TEST(OemText, DosNamesBecomeAnsi) {
  host::Reset();
  const char oem[] = "\x84\x94\x81\xE1\x8E\x99\x9A\xC4\xB3";  // äöüßÄÖÜ─│ in 850
  char ansi[sizeof oem];
  // The length includes the terminator, which is converted along with the 9 characters and ends
  // ansi.
  ASSERT_TRUE(OemToCharBuffA(oem, ansi, sizeof oem));
  // Code page 1252 has no line-drawing characters, so the two at the end become the nearest ones,
  // a hyphen and a broken bar.
  EXPECT_STREQ(ansi, "\xE4\xF6\xFC\xDF\xC4\xD6\xDC-\xA6");
  host::SetOemCodePage(437);
  // The same bytes mean other characters in 437: E0 is alpha, which becomes a plain 'a', and 9B is
  // the cent sign, A2 in 1252.
  ASSERT_TRUE(OemToCharBuffA("\xE0\x9B", ansi, 3));
  EXPECT_STREQ(ansi, "a\xA2");
}

}  // namespace
