// Damaged and degenerate input for the three legacy decoders: every prefix of a valid
// stream, single flipped bits, random bytes and empty entries. Each run must end with a
// verdict; the sanitizer build catches any access outside a table.
#include <gtest/gtest.h>

#include <random>

#include "tests/legacy/legacy_decode.h"
#include "tests/legacy/zip_directory.h"

namespace {

const std::string Fixtures = LEGACY_FIXTURES;

struct Sample {
  const char* archive;
  int entryIndex;
};

// Small fixture entries of each method and implode variant.
const Sample Samples[] = {
    {"commons-compress/SHRUNK.ZIP", 0},                   // shrink, 66 bytes
    {"hwzip/shrink.zip", 0},                              // shrink of zeros
    {"zip2/reduce.zip", 0},                               // reduce factor 4
    {"hwzip/reduce.zip", 0},                              // reduce of zeros
    {"commons-compress/imploding-4Kdict-2trees.zip", 0},  // implode flags 0
    {"zip2/implode.zip", 0},                              // implode flags 6
};

struct Entry {
  ZipEntryInfo info;
  std::vector<uint8_t> data;
  std::vector<uint8_t> content;
};

Entry Load(const Sample& s) {
  std::string path = Fixtures + "/" + s.archive;
  std::vector<uint8_t> archive = ReadFileBytes(path);
  Entry e;
  e.info = ReadZipDirectory(path).at(s.entryIndex);
  e.data.assign(archive.begin() + e.info.dataOffset, archive.begin() + e.info.dataOffset + e.info.compressedSize);
  CentralEntry entry = entrytest::MakeEntry(e.info.method, e.info.compressedSize, e.info.uncompressedSize,
                                            e.info.crc, e.info.flags);
  e.content = entrytest::DecodeStream(e.data, entry).output;
  return e;
}

// Either the entry came out whole and verified, or it failed with the damage message.
// Returns whether it came out whole.
bool ExpectVerdict(const Entry& e, const std::vector<uint8_t>& data, const std::string& what) {
  CentralEntry entry = entrytest::MakeEntry(e.info.method, (uint32_t)data.size(), e.info.uncompressedSize,
                                            e.info.crc, e.info.flags);
  entrytest::DecodeOutcome out = entrytest::DecodeStream(data, entry);
  if (out.result == 1) {
    EXPECT_TRUE(out.output == e.content) << what;
  } else {
    EXPECT_EQ(out.boxes, std::vector<std::string>{DamagedText}) << what;
  }
  return out.result == 1;
}

class LegacyDamage : public testing::TestWithParam<Sample> {};

TEST_P(LegacyDamage, EveryPrefixEndsWithAVerdict) {
  Entry e = Load(GetParam());
  ASSERT_EQ(entrytest::Crc32Of(e.content), e.info.crc);
  for (size_t n = 0; n < e.data.size(); n++) {
    std::vector<uint8_t> prefix(e.data.begin(), e.data.begin() + n);
    bool whole = ExpectVerdict(e, prefix, "prefix of " + std::to_string(n));
    // Only the last byte may hold no bits the output needs.
    if (n + 1 < e.data.size()) {
      EXPECT_FALSE(whole) << "prefix of " << n;
    }
  }
}

TEST_P(LegacyDamage, EverySingleBitFlipEndsWithAVerdict) {
  Entry e = Load(GetParam());
  for (size_t bit = 0; bit < e.data.size() * 8; bit++) {
    std::vector<uint8_t> flipped = e.data;
    flipped[bit / 8] ^= (uint8_t)(1 << (bit % 8));
    ExpectVerdict(e, flipped, "bit " + std::to_string(bit));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Legacy, LegacyDamage, testing::ValuesIn(Samples));

// Random bytes as the data of every method and variant, with a declared size that they
// cannot honestly fill: each run ends, never with more than the declared output.
TEST(LegacyDamage, RandomBytesEndWithAVerdict) {
  std::mt19937 random(20240601);
  struct Variant {
    uint16_t method, flags;
  };
  for (Variant v : {Variant{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 2}, {6, 4}, {6, 6}}) {
    for (int run = 0; run < 300; run++) {
      std::vector<uint8_t> data(1 + random() % 600);
      for (uint8_t& b : data) b = (uint8_t)random();
      if (v.method == 6 && run % 2) {
        // Valid uniform trees in front, so the coded part is reached as well.
        std::vector<uint8_t> trees;
        if (v.flags & 4) trees = {15, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7,
                                  0xF7, 0xF7, 0xF7, 0xF7, 0xF7};
        for (int t = 0; t < 2; t++) trees.insert(trees.end(), {3, 0xF5, 0xF5, 0xF5, 0xF5});
        data.insert(data.begin(), trees.begin(), trees.end());
      }
      CentralEntry entry = entrytest::MakeEntry(v.method, (uint32_t)data.size(), 20000, 0, v.flags);
      entrytest::DecodeOutcome out = entrytest::DecodeStream(data, entry);
      ASSERT_EQ(out.result, 0);
      ASSERT_EQ(out.boxes, std::vector<std::string>{DamagedText});
      ASSERT_LE(out.output.size(), 20000u);
    }
  }
}

// Declared size 0 ends before any table is read: done while at most 8 bits of data remain
// (the bare decoders' codes for the same entries: bare_decoder_test.cpp).
TEST(LegacyDamage, EmptyEntries) {
  for (uint16_t method : {1, 2, 3, 4, 5, 6}) {
    for (int size : {0, 1, 2}) {
      std::vector<uint8_t> data(size, 0xFF);
      entrytest::DecodeOutcome out = DecodeAs(method, 6, data, {});
      EXPECT_EQ(out.result, size < 2 ? 1 : 0);
      EXPECT_TRUE(out.output.empty());
    }
  }
}

}  // namespace
