// The whole run on the stand-in: a stamped test image followed by the input, a user who
// extracts into a fresh folder and answers every question with its negative answer (No
// to the stop question, so every entry is tried), and then the run's traces checked:
// nothing outside the destination, no file that is not a complete, verified entry, every
// handle and block given back, work within what the input declares.
#include <string>
#include <vector>

#include "fuzz/archive_scan.h"
#include "fuzz/invariant.h"
#include "fuzz/stand_in_run.h"
#include "fuzz/targets.h"
#include "standin/host.h"

namespace fuzz {
namespace {

void CheckTree(const Declared& declared) {
  uint64_t total = 0;
  for (const auto& [path, found] : LeftInDestination()) {
    if (found.folder) continue;
    // A file that stays is complete and verified: its size and CRC are a central record's.
    FUZZ_REQUIRE(found.size < 0x80000000u && declared.writable.count({(uint32_t)found.size, found.crc}),
                 "a file no entry vouches for: " + DestinationFolder() + "/" + path + " (" +
                     std::to_string(found.size) + " bytes)");
    total += found.size;
  }
  FUZZ_REQUIRE(total <= declared.declaredOutput, "more output than the central records declare");
}

}  // namespace

int FuzzWholeRun(const uint8_t* data, size_t size) {
  std::vector<uint8_t> program;
  RunAndCheck(data, size, program);

  Declared declared = ScanDeclared(data, size);
  CheckTree(declared);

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
