// Wrapping an archive made by any tool: its compressed data copied as it is, its headers
// written anew behind the stub, its UTF-8 names converted to code page 850.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/dos_time.h"

namespace fromzip {

struct Summary {
  uint32_t entries = 0;
  uint64_t fileBytes = 0;
  int room = 0;             // the longest destination it extracts into
  std::string warning;      // about that room, when it is short
};

// Everything the extractor cannot handle is refused (Failure naming the entry) before the
// output is created: an output that is the input itself, encryption, methods other than 0,
// 1, 2 to 5, 6 and 8, what only Zip64 can state (4 GiB, more than 65,534 entries; a Zip64
// archive whose values fit is read as one and written plainly), entries of 2 GiB or more, names that code page 850 cannot
// represent, names the extractor's cleaning would change or would write to one place, names
// too long to extract anywhere (all of them in one message), deflated data that does not decode to its size
// and CRC, a result of 2 GiB or more. Of each entry only its own data is copied: a deflated
// stream without what follows it, stored data as long as its content.
// IN.zip with .exe in place of its extension.
std::string SuggestedName(const std::string& zipPath);

Summary Wrap(const std::string& zipPath, const std::vector<uint8_t>& stub, const std::string& outputPath,
             const dostime::Clock& clock);

}  // namespace fromzip
