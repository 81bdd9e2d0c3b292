// The run on the stand-in shared by the whole-run targets.
#include "fuzz/stand_in_run.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "decode/crc.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"
#include "extract/scan/archive.h"
#include "extract/scan/imagecheck.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "fuzz/invariant.h"
#include "fuzz/sandbox.h"
#include "standin/host.h"
#include "tests/signing/pe_layout.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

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

// The first place behind the image where a signer's certificate table could begin and run
// to the end: 8-aligned in the file, a WIN_CERTIFICATE header whose length is the rest of
// the file, revision 2.0, a PKCS#7 signature. 0 when there is none.
uint32_t CertificateTableAt(const std::vector<uint8_t>& program, size_t imageSize) {
  for (size_t at = (imageSize + 7) & ~(size_t)7; at + 8 <= program.size(); at += 8) {
    const uint8_t* p = program.data() + at;
    uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    if (length == program.size() - at && p[4] == 0x00 && p[5] == 0x02 && p[6] == 0x02 && p[7] == 0x00) {
      return (uint32_t)at;
    }
  }
  return 0;
}

}  // namespace

void SignAsASignerWould(std::vector<uint8_t>& program, size_t imageSize) {
  uint32_t table = CertificateTableAt(program, imageSize);
  if (table == 0) return;
  // The fields where the stub reads them (the test image has no optional header of its
  // own, only the places its check looks at).
  signing::PeFields fields{ImageChecksumOffset, ImageCertDirOffset};
  if (program.size() < imageSize || imageSize < ImageCertDirOffset + 8) return;
  signing::ClaimCertificateTable(program, fields, table, true);
}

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

std::string DestinationFolder() { return ProcessSandbox().d + "/Ziel"; }

std::map<std::string, Found> LeftInDestination() {
  const Sandbox& box = ProcessSandbox();
  const std::string destination = DestinationFolder();
  std::map<std::string, Found> tree;
  for (auto it = fs::recursive_directory_iterator(box.root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (path == box.c || path == box.d || path == box.c + "/paket.exe" || path == destination) continue;
    FUZZ_REQUIRE(path.compare(0, destination.size() + 1, destination + "/") == 0,
                 "written outside the destination: " + path);
    FUZZ_REQUIRE(!it->is_symlink(), "a link in the destination: " + path);
    Found found{it->is_directory(), 0, 0};
    if (!found.folder) found.crc = FileCrc(it->path(), found.size);
    tree[path.substr(destination.size() + 1)] = found;
  }
  return tree;
}

RunEnded RunProgram(const std::vector<uint8_t>& program) {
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
  // Every run starts as a fresh process does, on zeroed static data: what an earlier
  // input left in the window, the tables or the bit input must not decide this one.
  state = ExtractorState{};
  window = OutputWindow{};
  bitInput = BitInput{};
  decoderTables = DecoderTables{};
  fixedTablesHeld = 0;
  imageCheck = ImageCheck{};
  unwindPoint = UnwindPoint{};
  unwindCode = 0;
  crcRegister = 0;
  archiveEnd = 0xFFFFFFFFu;
  try {
    RunExtractor();
  } catch (const RunEnded& ended) {
    return ended;
  }
  Violated("RunExtractor ends the process", "it returned");
}

void CheckRunEnded(const RunEnded& ended) {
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
}

RunEnded RunAndCheck(const uint8_t* data, size_t size, std::vector<uint8_t>& program) {
  program = Image();
  program.insert(program.end(), data, data + size);
  SignAsASignerWould(program, Image().size());
  RunEnded ended = RunProgram(program);
  CheckRunEnded(ended);
  return ended;
}

}  // namespace fuzz
