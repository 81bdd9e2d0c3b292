// Damaged streams: cut short at every length, every single bit flipped, and random bytes.
// Each must end with the damage message, or with success where the bytes still decode to
// the original content; never a crash, a hang or a write outside a buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extract/scan/texts.h"
#include "tests/inflate/compressors.h"
#include "tests/inflate/sample_data.h"
#include "tests/support/entry_harness.h"

namespace {

using samples::Bytes;

struct Stream {
  std::string name;
  Bytes data;
  Bytes compressed;
};

Stream Make(const std::string& name, const Bytes& data, Bytes (*compress)(const Bytes&)) {
  return {name, data, compress(data)};
}

// A damaged stream either fails with exactly the one message or yields the original bytes.
void ExpectDamagedOrIntact(const Bytes& stream, const Bytes& data, uint32_t crc) {
  CentralEntry entry = entrytest::MakeEntry(8, (uint32_t)stream.size(), (uint32_t)data.size(), crc);
  entrytest::DecodeOutcome out = entrytest::DecodeStream(stream, entry);
  if (out.result == 1) {
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_TRUE(out.output == data);
  } else {
    EXPECT_EQ(out.boxes, std::vector<std::string>{TEXT_ARCHIVE_DAMAGED});
  }
}

TEST(InflateDamage, EveryPrefix) {
  std::vector<Stream> streams = {
      Make("dynamic", samples::Text(6000, 11), [](const Bytes& d) { return compressors::Zlib(d, 6, Z_DEFAULT_STRATEGY); }),
      Make("fixed", samples::Text(2000, 12), [](const Bytes& d) { return compressors::Zlib(d, 6, Z_FIXED); }),
      Make("stored", samples::Random(20000, 13), [](const Bytes& d) { return compressors::Zlib(d, 0, Z_DEFAULT_STRATEGY); }),
      Make("several blocks", samples::Mixed(30000, 14), [](const Bytes& d) { return compressors::Libdeflate(d, 12); }),
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    uint32_t crc = entrytest::Crc32Of(s.data);
    for (size_t n = 0; n < s.compressed.size(); n++) {
      Bytes prefix(s.compressed.begin(), s.compressed.begin() + (long)n);
      CentralEntry entry = entrytest::MakeEntry(8, (uint32_t)n, (uint32_t)s.data.size(), crc);
      entrytest::DecodeOutcome out = entrytest::DecodeStream(prefix, entry);
      ASSERT_EQ(out.result, 0) << n;
      ASSERT_EQ(out.boxes, std::vector<std::string>{TEXT_ARCHIVE_DAMAGED}) << n;
    }
  }
}

TEST(InflateDamage, EverySingleBitFlip) {
  std::vector<Stream> streams = {
      Make("dynamic", samples::Text(700, 21), [](const Bytes& d) { return compressors::Zlib(d, 9, Z_DEFAULT_STRATEGY); }),
      Make("fixed", samples::Text(120, 22), [](const Bytes& d) { return compressors::Zlib(d, 9, Z_FIXED); }),
      Make("stored", samples::Binary(60, 23), [](const Bytes& d) { return compressors::Zlib(d, 0, Z_DEFAULT_STRATEGY); }),
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    uint32_t crc = entrytest::Crc32Of(s.data);
    for (size_t bit = 0; bit < 8 * s.compressed.size(); bit++) {
      SCOPED_TRACE(bit);
      Bytes flipped = s.compressed;
      flipped[bit / 8] ^= (uint8_t)(1u << (bit % 8));
      ExpectDamagedOrIntact(flipped, s.data, crc);
      if (HasFatalFailure()) return;
    }
  }
}

// Random bytes, and random bytes behind a valid dynamic block header, with random declared
// sizes: no outcome but the message or success.
TEST(InflateDamage, RandomBytes) {
  std::mt19937 rng(99);
  Bytes header = compressors::Zlib(samples::Text(3000, 31), 9, Z_DEFAULT_STRATEGY);
  header.resize(60);  // the code lengths and a little data
  for (int trial = 0; trial < 3000; trial++) {
    SCOPED_TRACE(trial);
    Bytes stream = trial % 2 ? header : Bytes();
    size_t extra = rng() % 400;
    for (size_t i = 0; i < extra; i++) stream.push_back((uint8_t)rng());
    Bytes nothing(rng() % 2000, 0);
    ExpectDamagedOrIntact(stream, nothing, 0x12345678);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
