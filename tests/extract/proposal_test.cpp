// The proposed destination: the current folder and a folder named after the program file,
// whose name is cleaned as an entry name is, so that the proposal never climbs out of the
// current folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extract/scan/state.h"
#include "standin/host.h"
#include "ui/destination.h"

// The proposal for `program` started with `current` as the proposal's folder so far.
std::string ProposalFor(const char* program, const char* current) {
  host::Reset();
  state = {};
  host::SetModulePath(program);
  std::strcpy(state.destPath, current);
  DefaultFolderName();
  return state.destPath;
}

TEST(Proposal, TheProgramsNameIsCleanedAndStaysBelowTheCurrentFolder) {
  struct {
    const char* program;
    const char* proposal;
  } cases[] = {
      {"C:\\Temp\\paket.exe", "C:\\Temp\\paket"},
      {"C:\\Temp\\...exe", "C:\\Temp\\NONAME"},  // the base name ".." would be the folder above
      {"C:\\Temp\\.. .exe", "C:\\Temp\\NONAME"},
      {"C:\\Temp\\..exe", "C:\\Temp\\NONAME"},    // "." would be the current folder itself
      {"C:\\Temp\\.exe", "C:\\Temp\\NONAME"},
      {"C:\\Temp\\paket .exe", "C:\\Temp\\paket"},
      {"C:\\Temp\\a. .exe", "C:\\Temp\\a"},
      {"C:\\Temp\\con.exe", "C:\\Temp\\_con"},
      {"C:\\Temp\\ paket.exe", "C:\\Temp\\ paket"},  // a leading blank stays, as in entry names
  };
  for (auto& c : cases) {
    EXPECT_EQ(ProposalFor(c.program, "C:\\Temp"), c.proposal) << c.program;
    // What Entpacken makes of the proposal is a folder below C:\Temp.
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA(state.destPath, MAX_PATH, full, nullptr), 0u) << c.program;
    EXPECT_EQ(std::string(full).rfind("C:\\Temp\\", 0), 0u) << c.program << " -> " << full;
    EXPECT_GT(std::strlen(full), std::strlen("C:\\Temp\\")) << c.program;
  }
}

TEST(Proposal, AFolderAlreadyNamedAsTheCleanedNameIsKept) {
  struct {
    const char* program;
    const char* current;
  } cases[] = {
      {"C:\\Temp\\paket .exe", "C:\\Temp\\paket"},
      {"C:\\Temp\\...exe", "C:\\Temp\\NONAME"},
      {"C:\\Temp\\...exe", "C:\\Temp\\NONAME\\"},  // the one trailing backslash stays too
  };
  for (auto& c : cases) EXPECT_EQ(ProposalFor(c.program, c.current), c.current) << c.program;
}
