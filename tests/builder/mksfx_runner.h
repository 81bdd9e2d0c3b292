// Running the mksfx program as a packager would, and the trees and stubs it is given.
#pragma once
#include <string>
#include <vector>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/scratch.h"

namespace mksfxtest {

// Runs mksfx with these arguments (already quoted as needed); `environment` is put in
// front of the command ("SOURCE_DATE_EPOCH=1 TZ=UTC").
foreign::Result Mksfx(const std::string& arguments, const std::string& environment = "");

// A stand-in stub whose self-check passes (the build's stamped test image), copied to
// folder/stub.exe.
std::string FakeStub(const scratch::Folder& folder);
// A stub-like image of a given size (the test image and noise, no ZIP signature) whose
// self-check passes, for where only its size matters; written to folder/junk.exe.
std::string JunkStub(const scratch::Folder& folder, size_t size);
// The real stub of the Win32 build beside this one, or "" when it was not built.
std::string RealStub();
// The native runner, or "" when it was not built.
std::string Sfxrun();

// Plays the scenario file `scenario` against `program` under Wine, through
// scripts/wine-run.sh and the Wine driver, drive D: being root/d (root must exist). Packer
// and Wine both run in UTC+1 (TZ=CET-1); `environment` goes in front as well; the runner's
// own messages go to the file `errors`.
foreign::Result PlayUnderWine(const std::string& scenario, const std::string& program, const std::string& root,
                              const std::string& errors, const std::string& environment = "");
// A user who extracts into D:\Ziel, and what the Wine driver prints of that when every
// entry was extracted.
extern const char* const ExtractScenario;
extern const char* const ExtractedUnderWine;
// ExtractScenario played against `program` as folder/auspacken.scn, drive D: being
// folder/root/d, the runner's messages in folder/wine.err.
foreign::Result ExtractUnderWine(const scratch::Folder& folder, const std::string& program,
                                 const std::string& environment = "");

struct File {
  std::string path;               // relative; folders end in '/'
  std::vector<uint8_t> content;
};

// Writes the files (and folders) below `root`.
void MakeTree(const std::string& root, const std::vector<File>& files);
// A mixed tree: text, noise, an empty file, an empty folder, nested folders, an umlaut.
std::vector<File> MixedTree();

// "name crc size" for each file and each folder on the way (sorted), as CrcAndSize gives
// them for an archive of the tree.
std::string CrcAndSizeLines(const std::vector<File>& files);
// Just "name crc size" from a Python listing (method and flags dropped).
std::string CrcAndSize(const std::string& pythonListing);

}  // namespace mksfxtest
