// What the entry writer leaves behind when it cannot write: nothing new, nothing changed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "extract/entry.h"
#include "extract/scan/names.h"
#include "tests/extract/drive_test.h"

namespace {

class EntryWriter : public DriveTest {
 protected:
  CentralEntry Stored(uint32_t size) {
    CentralEntry entry = {};
    entry.uncompressedSize = entry.compressedSize = size;
    entry.externalAttributes = AttributeArchive;
    return entry;
  }
};

// Yes to replacing the running program itself: the file cannot be created, and the
// program keeps the attributes it had (they were cleared for the create).
TEST_F(EntryWriter, AReplaceThatCannotCreateKeepsTheOldAttributes) {
  std::ofstream(root / "c/paket.exe", std::ios::binary) << "MZ";
  host::SetModulePath("C:\\paket.exe");
  ASSERT_TRUE(SetFileAttributesA("C:\\paket.exe", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  host::Script({host::BoxAnswer(IDYES)});
  char path[] = "C:\\paket.exe";
  CentralEntry entry = Stored(2);
  ExtractEntry(path, &entry);
  EXPECT_EQ(state.aborted, 1);
  EXPECT_EQ(GetFileAttributesA(path), (DWORD)(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(std::filesystem::file_size(root / "c/paket.exe"), 2u);
  EXPECT_EQ(state.doneBytes, 2);
}

// A full path of MAX_PATH characters or more is refused quietly (as a file that cannot be
// created), before any of its folders exists.
TEST_F(EntryWriter, APathTooLongForWindowsMakesNoFolder) {
  std::string path = "C:\\Ziel\\sub\\" + std::string(FilePathLimit - 12, 'n');
  ASSERT_EQ(path.size(), (size_t)FilePathLimit);
  CentralEntry entry = Stored(7);
  ExtractEntry(path.data(), &entry);
  EXPECT_EQ(state.aborted, 1);
  EXPECT_FALSE(std::filesystem::exists(root / "c/Ziel"));
  EXPECT_TRUE(host::Transcript().empty());
  EXPECT_EQ(state.doneBytes, 7);
}

}  // namespace
