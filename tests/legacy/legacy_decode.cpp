/*
 * Wraps a bare stream in an entry whose size and CRC come from the expected bytes, then decodes it
 * through the shared harness.
 */
#include "tests/legacy/legacy_decode.h"

using entrytest::MakeEntry;

entrytest::DecodeOutcome DecodeAs(uint16_t method, uint16_t flags,
                                  const std::vector<uint8_t>& compressed,
                                  const std::vector<uint8_t>& expected) {
  CentralEntry entry = MakeEntry(method, (uint32_t)compressed.size(), (uint32_t)expected.size(),
                                 entrytest::Crc32Of(expected), flags);
  return entrytest::DecodeStream(compressed, entry);
}

void DirtyRing() {
  std::vector<uint8_t> fill(32768, 0xA5);
  // Method 0 stores bytes unchanged; the outcome is dropped, since only the ring left behind
  // matters.
  entrytest::DecodeStream(fill, MakeEntry(0, 32768, 32768, entrytest::Crc32Of(fill)));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
