// The SETUP.EXE working directory and the heap blocks of the run.
#include <gtest/gtest.h>

#include <string>

#include "extract/scan/state.h"
#include "standin/host.h"

// Each path goes through a buffer that the test supplies, checking both the text left in it and
// the length returned; a bare file name gives an empty folder and 0.
TEST(SetupDirectory, FolderOfTheFileADriveRootKeepsItsBackslash) {
  struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Pakete\\SETUP.EXE", "C:\\Pakete"},
      {"C:\\SETUP.EXE", "C:\\"},
      {"D:\\Ziel\\tools\\setup.exe", "D:\\Ziel\\tools"},
      {"SETUP.EXE", ""},
      {"\\SETUP.EXE", "\\"},
  };
  for (auto& c : cases) {
    // Filled with '#' so that a result lacking its own terminator runs on into the filler and
    // fails the comparison.
    std::string folder(std::string(c.path).size() + 1, '#');
    int n = SetupWorkingDirectory(c.path, folder.data());
    EXPECT_STREQ(folder.c_str(), c.folder) << c.path;
    EXPECT_EQ(n, (int)std::string(c.folder).size());
  }
}

TEST(Blocks, NoBlockForNothingAndSpareBytesOtherwise) {
  host::Reset();
  state = {};
  EXPECT_EQ(AllocBlock(0), nullptr);
  EXPECT_EQ(AllocBlock(-5), nullptr);
  FreeBlock(nullptr);
  char* block = AllocBlock(1);
  ASSERT_NE(block, nullptr);
  // One byte requested plus 1000 spare makes indices 0 to 1000 writable.
  for (int i = 0; i < 1001; i++) block[i] = (char)i;  // the 1000 spare bytes are there
  FreeBlock(block);
  EXPECT_EQ(host::OutstandingGlobalBlocks(), 0);
  EXPECT_EQ(host::BadGlobalFrees(), 0);
  EXPECT_EQ(state.aborted, 0);
  EXPECT_TRUE(host::Transcript().empty());
}
