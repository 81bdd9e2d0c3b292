// The whole run on the stand-in: a stamped test image followed by the input, a user who
// extracts into a fresh folder and answers every question with its negative answer (No
// to the stop question, so every entry is tried), and then the run's traces checked:
// nothing outside the destination, no file that is not a complete, verified entry, every
// handle and block given back, work within what the input declares.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/state.h"
#include "extract/texts.h"
#include "fuzz/archive_scan.h"
#include "fuzz/invariant.h"
#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "platform/host.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

// The image every whole-run input follows; KORVALIN_FUZZ_IMAGE overrides the built one.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    const char* path = std::getenv("KORVALIN_FUZZ_IMAGE");
    std::ifstream in(path ? path : KORVALIN_TEST_IMAGE, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) throw std::runtime_error("no test image");
    return bytes;
  }();
  return image;
}

// What ExitProcess hands back instead of ending the process.
struct RunEnded {
  unsigned code;
  int openHandles;
  int outstandingBlocks;
};

// Free space enough for 64 MB: a larger declared total meets the space question, whose
// negative answer ends the run, so one input never writes more than that.
constexpr uint32_t FreeClusters = (64u << 20) / 4096;

bool KnownText(const std::string& text) {
  static const char* const texts[] = {
      TEXT_ARCHIVE_DAMAGED, TEXT_IMAGE_DAMAGED, TEXT_NO_ARCHIVE,  TEXT_NO_FILE_HEADER,
      TEXT_NO_DESCRIPTOR,   TEXT_NO_SPACE,      TEXT_STOP_QUESTION, TEXT_NO_FOLDER,
      TEXT_ENCRYPTED,       TEXT_WRITE_FAILED,  TEXT_UNSUPPORTED, TEXT_START_SETUP,
  };
  for (const char* t : texts) {
    if (text == t) return true;
  }
  static const std::string head = TEXT_REPLACE_1, tail = TEXT_REPLACE_2;
  return text.compare(0, head.size(), head) == 0 && text.find(tail) != std::string::npos;
}

uint32_t FileCrc(const fs::path& file, uint64_t& size) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  size = bytes.size();
  return (uint32_t)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size());
}

RunEnded Run(const std::vector<uint8_t>& program) {
  const Sandbox& box = ProcessSandbox();
  ClearDriveD();
  std::ofstream(box.c + "/paket.exe", std::ios::binary | std::ios::trunc)
      .write((const char*)program.data(), (std::streamsize)program.size());
  host::Reset();
  host::MapDrive('C', box.c);
  host::MapDrive('D', box.d);
  host::SetModulePath("C:\\paket.exe");
  host::SetCurrentDirectory("C:\\");
  host::SetFreeSpace(8, 512, FreeClusters, 1u << 20);
  host::Script({host::DestSet("D:\\Ziel"), host::DestExtract()});
  host::SetScenarioErrorHook([](const std::string& message) {
    Violated("the run played as scripted", message);
  });
  host::SetExitHook([](unsigned code) {
    throw RunEnded{code, host::OpenHandleCount(), host::OutstandingGlobalBlocks()};
  });
  state = ExtractorState{};
  try {
    RunExtractor();
  } catch (const RunEnded& ended) {
    return ended;
  }
  Violated("RunExtractor ends the process", "it returned");
}

void CheckTree(const Sandbox& box, const Declared& declared) {
  const std::string destination = box.d + "/Ziel";
  uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(box.root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (path == box.c || path == box.d || path == box.c + "/paket.exe") continue;
    FUZZ_REQUIRE(path == destination || path.compare(0, destination.size() + 1, destination + "/") == 0,
                 "written outside the destination: " + path);
    FUZZ_REQUIRE(!it->is_symlink(), "a link in the destination: " + path);
    if (!it->is_regular_file()) continue;
    uint64_t size = 0;
    uint32_t crc = FileCrc(it->path(), size);
    // A file that stays is complete and verified: its size and CRC are a central record's.
    FUZZ_REQUIRE(size < 0x80000000u && declared.writable.count({(uint32_t)size, crc}),
                 "a file no entry vouches for: " + path + " (" + std::to_string(size) + " bytes)");
    total += size;
  }
  FUZZ_REQUIRE(total <= declared.declaredOutput, "more output than the central records declare");
}

}  // namespace

int FuzzWholeRun(const uint8_t* data, size_t size) {
  std::vector<uint8_t> program = Image();
  program.insert(program.end(), data, data + size);
  RunEnded ended = Run(program);

  FUZZ_REQUIRE(ended.code == 0 || ended.code == 1, "exit code " + std::to_string(ended.code));
  FUZZ_REQUIRE(ended.openHandles == 0, std::to_string(ended.openHandles) + " handles left open");
  FUZZ_REQUIRE(ended.outstandingBlocks == 0, std::to_string(ended.outstandingBlocks) + " blocks not freed");
  FUZZ_REQUIRE(host::BadGlobalFrees() == 0, "a block freed that was never handed out");
  FUZZ_REQUIRE(host::ShellExecutes().empty(), "SETUP.EXE started though the user said no");
  for (const host::BoxRecord& record : host::MessageBoxes()) {
    FUZZ_REQUIRE(KnownText(record.text), "unexpected message: " + host::Cp1252ToUtf8(record.text));
  }

  // KORVALIN_FUZZ_TRACE=1 shows what the run did, for looking into a kept input.
  static const bool trace = std::getenv("KORVALIN_FUZZ_TRACE") != nullptr;
  if (trace) {
    for (const std::string& line : host::Transcript()) std::fprintf(stderr, "  %s\n", line.c_str());
    for (const auto& entry : fs::recursive_directory_iterator(ProcessSandbox().d)) {
      std::fprintf(stderr, "  %s %s\n", entry.is_directory() ? "folder" : "file", entry.path().c_str());
    }
  }

  Declared declared = ScanDeclared(data, size);
  CheckTree(ProcessSandbox(), declared);

  // Work: every write is a whole flush of at most 32 KB of declared output or an entry's
  // last one; every read moves on through the file, a scan stops at a "PK" and an entry's
  // reads end with its data.
  const uint64_t n = program.size();
  uint64_t writes = (uint64_t)host::CallCount(host::Call::Write);
  uint64_t reads = (uint64_t)host::CallCount(host::Call::Read);
  FUZZ_REQUIRE(writes <= declared.declaredOutput / 32768 + declared.centralRecords + 1,
               std::to_string(writes) + " writes");
  FUZZ_REQUIRE(reads <= 32 + (declared.signatureBytes + 2) * (n / 1024 + 8) +
                            declared.centralRecords * (n / 8190 + 8),
               std::to_string(reads) + " reads");
  return 0;
}

}  // namespace fuzz
