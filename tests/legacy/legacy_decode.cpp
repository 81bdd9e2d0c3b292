#include "tests/legacy/legacy_decode.h"

#include "decode/decoders.h"

using decodetest::MakeEntry;

decodetest::DecodeOutcome DecodeAs(uint16_t method, uint16_t flags,
                                   const std::vector<uint8_t>& compressed,
                                   const std::vector<uint8_t>& expected) {
  CentralEntry entry = MakeEntry(method, (uint32_t)compressed.size(), (uint32_t)expected.size(),
                                 decodetest::Crc32Of(expected), flags);
  return decodetest::DecodeStream(compressed, entry);
}

int DecoderCode(uint16_t method, uint16_t flags, const std::vector<uint8_t>& compressed,
                uint32_t size) {
  CentralEntry entry = MakeEntry(method, (uint32_t)compressed.size(), size, 0, flags);
  return decodetest::RunDecoder(compressed, entry, [](const DecodeJob* e) {
           if (e->method == 1) Unshrink(e);
           if (e->method == 6) Explode(e);
           Unreduce(e);
         }).code;
}

void DirtyRing() {
  std::vector<uint8_t> fill(32768, 0xA5);
  decodetest::DecodeStream(fill, MakeEntry(0, 32768, 32768, decodetest::Crc32Of(fill)));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
