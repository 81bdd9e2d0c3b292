// Prints what the differential target's reader sees in ZIP files, for its test against
// Python's zipfile and unzip (zip_reader_test.py): one line per entry, "name-in-hex crc
// size compressed-size shown-name-in-hex source local", source being oem, utf8-flag or
// unicode-path (with "!" when the UTF-8 is broken) and local "agrees", "differs" or
// "missing"; or "refused: WHY".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/zip_reader.h"

namespace {

void Hex(const std::string& bytes) {
  for (unsigned char c : bytes) std::printf("%02x", c);
  if (bytes.empty()) std::printf("-");
}

const char* Source(fuzz::NameSource source) {
  switch (source) {
    case fuzz::NameSource::Utf8Flag: return "utf8-flag";
    case fuzz::NameSource::UnicodePathField: return "unicode-path";
    default: return "oem";
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    fuzz::Listing listing = fuzz::ReadZipListing(bytes.data(), bytes.size());
    std::printf("file %s\n", argv[i]);
    if (!listing.accepted) {
      std::printf("refused: %s\n", listing.refusal.c_str());
      continue;
    }
    for (const fuzz::ListedEntry& e : listing.entries) {
      Hex(e.name);
      std::printf(" %08x %u %u ", (unsigned)e.crc, (unsigned)e.uncompressedSize, (unsigned)e.compressedSize);
      Hex(e.shownName);
      std::printf(" %s%s %s\n", Source(e.nameSource), e.shownNameValid ? "" : "!",
                  !e.localHeaderFound ? "missing" : e.localAgrees ? "agrees" : "differs");
    }
  }
  return 0;
}
