// The entry writer's harness: files on a temporary drive, the entry writer's state, and the
// message boxes the stand-in recorded.
#include "tests/support/entry_harness.h"

#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "decode/crc.h"
#include "extract/entry.h"
#include "extract/scan/state.h"
#include "standin/host.h"

namespace entrytest {
namespace {

const char* const ArchiveName = "C:\\archive.bin";
const char* const OutputName = "C:\\output.bin";

// One folder per process, removed when the process ends.
struct TempFolder {
  std::string path;
  TempFolder() {
    path = (std::filesystem::temp_directory_path() / "korvalin-decode-XXXXXX").string();
    // mkdtemp replaces the six X in place, so `path` holds the real folder name afterwards.
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot create " + path);
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Folder() {
  // Made on the first call and kept until exit, so later decodes reuse the folder and overwrite
  // its two files.
  static TempFolder folder;
  return folder.path;
}

std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Fresh stand-in, the input on C:, both handles open as the entry writer leaves them.
void OpenFiles(const std::vector<uint8_t>& compressed) {
  host::Reset();
  host::MapDrive('C', Folder());
  {
    // The block closes the stream, which flushes it before CreateFileA opens the same file for the
    // decoder.
    std::ofstream file(Folder() + "/archive.bin", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(compressed.data()), (std::streamsize)compressed.size());
    if (!file) throw std::runtime_error("cannot write the test archive");
  }
  // Clears what an earlier decode left, such as `aborted`. It must come before the handles are
  // stored, or it would wipe them.
  state = ExtractorState{};
  state.archiveFile = CreateFileA(ArchiveName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_ALWAYS empties the output of the previous call, so old bytes are not read back as new
  // ones.
  state.outputFile = CreateFileA(OutputName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state.archiveFile == INVALID_HANDLE_VALUE || state.outputFile == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the test files on the stand-in");
  }
  BuildCrcTable();
  state.writingEntry = 1;
}

std::vector<uint8_t> CloseFiles() {
  state.writingEntry = 0;
  CloseHandle(state.archiveFile);
  CloseHandle(state.outputFile);
  return ReadHostFile(Folder() + "/output.bin");
}

std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const host::BoxRecord& box : host::MessageBoxes()) texts.push_back(box.text);
  return texts;
}

}  // namespace

CentralEntry MakeEntry(uint16_t method, uint32_t compressedSize, uint32_t uncompressedSize,
                       uint32_t crc, uint16_t flags) {
  CentralEntry entry{};
  entry.signature = SigCentralFlipped ^ SigFlip;
  entry.method = method;
  entry.flags = flags;
  entry.crc = crc;
  entry.compressedSize = compressedSize;
  entry.uncompressedSize = uncompressedSize;
  // Seven bits of year since 1980, four of month, five of day: 0x5A21 is 45, 1, 1.
  entry.date = 0x5A21;  // 2025-01-01
  return entry;
}

uint32_t Crc32Of(const std::vector<uint8_t>& bytes) {
  return (uint32_t)crc32(0, bytes.data(), (uInt)bytes.size());
}

DecodeOutcome DecodeStream(const std::vector<uint8_t>& compressed, const CentralEntry& entry,
                           const std::function<void()>& beforeDecode) {
  OpenFiles(compressed);
  // Called after the reset in OpenFiles, which would otherwise undo an injected fault or a set
  // `aborted`. An empty function would throw if called, hence the test.
  if (beforeDecode) beforeDecode();
  DecodeOutcome outcome;
  outcome.result = DecodeEntry(&entry);
  outcome.output = CloseFiles();
  outcome.boxes = BoxTexts();
  return outcome;
}

}  // namespace entrytest
