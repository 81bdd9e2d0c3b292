// mksfx --test: every entry decoded by the extractor's own decoders, in memory, its size and
// CRC checked, nothing written; one line per entry and a summary.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

namespace checker {

struct Outcome {
  uint32_t good = 0;
  uint32_t bad = 0;        // entries that did not decode to their CRC, and layout faults
};

// Throws Failure when the file holds no readable archive at all. `quiet`: only the faults
// and the last line, as `unzip -tq` has it.
Outcome Test(const std::string& path, std::ostream& out, bool quiet = false);

}  // namespace checker
