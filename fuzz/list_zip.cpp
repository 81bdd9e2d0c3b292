// Prints what the differential target's reader sees in ZIP files, for its test against
// Python's zipfile (zip_reader_test.py): one line per entry, "name-in-hex crc size
// compressed-size", or "refused: WHY".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/zip_reader.h"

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
      for (unsigned char c : e.name) std::printf("%02x", c);
      std::printf(" %08x %u %u\n", (unsigned)e.crc, (unsigned)e.uncompressedSize, (unsigned)e.compressedSize);
    }
  }
  return 0;
}
