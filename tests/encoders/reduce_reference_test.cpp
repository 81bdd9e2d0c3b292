// No installed reader knows the reduced methods, so this file carries its own small reader,
// written from the format's description alone. It is first held against archives that PKZIP
// made, then every sample goes through the encoder and back, in all four factors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "builder/encoders.h"
#include "builder/zipwriter.h"
#include "tests/encoders/sample_inputs.h"
#include "tests/support/zip_layout.h"

namespace {

// Reads bits starting at the lowest of each byte. Past the end it delivers zeros and sets a flag
// that stays set, so callers may read several fields and check once. The data is held by reference
// and must outlive the reader.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& data) : data_(data) {}
  uint32_t Get(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      size_t byte = position_ / 8;
      if (byte >= data_.size()) {
        overrun_ = true;
        continue;
      }
      value |= static_cast<uint32_t>((data_[byte] >> (position_ % 8)) & 1) << i;
    }
    return value;
  }
  bool overrun() const { return overrun_; }
  // Holds only while nothing was overrun: the position moves on past the end, and the unsigned
  // subtraction would wrap.
  size_t unused() const { return data_.size() * 8 - position_; }

 private:
  const std::vector<uint8_t>& data_;
  size_t position_ = 0;
  bool overrun_ = false;
};

// Which expander features a stream used; the encoder should reach all of them.
struct Seen {
  // Unreduce only adds to these or raises the maximum, so one object can gather totals over many
  // streams.
  size_t escapedLiterals = 0, references = 0, lengthBytes = 0, farthest = 0, beforeStart = 0;
};

struct Unreduced {
  std::vector<uint8_t> bytes;
  size_t unusedBits = 0;
};

// Width of an index into a follower set: five followers need 3 bits. A single follower still costs
// one bit, so an index can lie outside its set.
int FollowerIndexBits(int count) {
  if (count <= 2) return 1;
  if (count <= 4) return 2;
  if (count <= 8) return 3;
  if (count <= 16) return 4;
  if (count <= 32) return 5;
  return 6;
}

// Undoes two layers in one loop: follower sets turn bits into bytes, and a state machine turns
// those bytes into literals and matches. The stream has no end mark here, so `size` decides when
// to stop. Returns nullopt when the bits run out, an index lies outside its set or a match would
// pass `size`.
std::optional<Unreduced> Unreduce(const std::vector<uint8_t>& data, size_t size, int factor,
                                  Seen* seen) {
  Unreduced result;
  if (size == 0) return result;
  Bits bits(data);
  std::vector<uint8_t> followers[256];
  // The sets are stored from byte 255 down to 0. If the data ends within them, the overrun check
  // in the first turn of the main loop notices.
  for (int value = 255; value >= 0; --value) {
    int count = static_cast<int>(bits.Get(6));
    for (int i = 0; i < count; ++i) followers[value].push_back(static_cast<uint8_t>(bits.Get(8)));
  }

  // Factor 1 leaves 7 bits for the length (mask 127), factor 4 only 4 (mask 15); the upper
  // `factor` bits belong to the distance.
  const uint32_t lengthMask = 255u >> factor;
  enum { kPlain, kAfterEscape, kLengthByte, kDistance } state = kPlain;
  uint32_t v = 0, length = 0;
  uint8_t last = 0;
  std::vector<uint8_t>& out = result.bytes;
  while (out.size() < size) {
    uint8_t b;
    const std::vector<uint8_t>& set = followers[last];
    // An empty set has no flag bit: the short circuit goes straight to the 8-bit byte. Otherwise 1
    // announces a plain byte and 0 an index.
    if (set.empty() || bits.Get(1) == 1) {
      b = static_cast<uint8_t>(bits.Get(8));
    } else {
      uint32_t index = bits.Get(FollowerIndexBits(static_cast<int>(set.size())));
      if (index >= set.size()) return std::nullopt;
      b = set[index];
    }
    if (bits.overrun()) return std::nullopt;
    // The context is the previous byte of the intermediate stream, escapes, lengths and distances
    // included, not the last byte of output.
    last = b;

    switch (state) {
      case kPlain:
        if (b == 144)
          state = kAfterEscape;
        else
          out.push_back(b);
        break;
      case kAfterEscape:
        if (b == 0) {
          out.push_back(144);
          if (seen) ++seen->escapedLiterals;
          state = kPlain;
        } else {
          v = b;
          // With factor 2, v = 69 gives 69 & 63 = 5, so length 8. Only a length field with all
          // bits set is followed by an extra length byte.
          length = (v & lengthMask) + 3;
          state = (v & lengthMask) == lengthMask ? kLengthByte : kDistance;
        }
        break;
      case kLengthByte:
        // Replaces the length set before: factor 4 with b = 2 gives 15 + 2 + 3 = 20.
        length = lengthMask + b + 3;
        if (seen) ++seen->lengthBytes;
        state = kDistance;
        break;
      case kDistance: {
        // Continuing with factor 2 and v = 69, the high part is 69 >> 6 = 1; b = 10 then makes the
        // distance 256 + 10 + 1 = 267.
        size_t distance = (v >> (8 - factor)) * 256 + b + 1;
        if (out.size() + length > size) return std::nullopt;
        if (seen) {
          ++seen->references;
          if (distance > seen->farthest) seen->farthest = distance;
          if (distance > out.size()) ++seen->beforeStart;
        }
        // The output size is looked up anew for each byte, so a match may overlap itself, and
        // positions before the start read as zero. With one byte out and distance 3, two zeros
        // come first, then that byte.
        for (uint32_t i = 0; i < length; ++i)
          out.push_back(distance > out.size() ? 0 : out[out.size() - distance]);
        state = kPlain;
        break;
      }
    }
  }
  result.unusedBits = bits.unused();
  return result;
}

struct StoredEntry {
  std::string name;
  uint16_t method = 0;
  uint32_t crc = 0, size = 0;
  std::vector<uint8_t> data;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return value;
}

// Just enough of a ZIP reader for the fixture archives: central directory, then local data.
std::vector<StoredEntry> ReadArchive(const std::vector<uint8_t>& zip) {
  std::vector<StoredEntry> entries;
  using namespace ziplayout;
  // A comment may follow the end record, so the search begins at the last place where the record
  // fits and walks backward to its signature.
  size_t end = zip.size() >= EndRecordSize ? zip.size() - EndRecordSize : 0;
  while (end > 0 && Le(zip, end, 4) != EndSignature) --end;
  if (Le(zip, end, 4) != EndSignature) return entries;
  size_t at = Le(zip, end + EndDirectoryOffset, 4);
  for (uint32_t n = Le(zip, end + EndEntriesTotal, 2); n > 0; --n) {
    StoredEntry entry;
    entry.method = static_cast<uint16_t>(Le(zip, at + CentralMethod, 2));
    entry.crc = Le(zip, at + CentralCrc, 4);
    uint32_t compressed = Le(zip, at + CentralCompressedSize, 4);
    entry.size = Le(zip, at + CentralUncompressedSize, 4);
    uint32_t nameLength = Le(zip, at + CentralNameLength, 2);
    entry.name.assign(zip.begin() + at + CentralEntrySize, zip.begin() + at + CentralEntrySize + nameLength);
    size_t local = Le(zip, at + CentralLocalOffset, 4);
    // The data offset needs the local header's own name and extra lengths, as the extra field can
    // differ from the central directory's.
    size_t data = local + LocalHeaderSize + Le(zip, local + LocalNameLength, 2) + Le(zip, local + LocalExtraLength, 2);
    entry.data.assign(zip.begin() + data, zip.begin() + data + compressed);
    entries.push_back(std::move(entry));
    at += CentralEntrySize + nameLength + Le(zip, at + CentralExtraLength, 2) + Le(zip, at + CentralCommentLength, 2);
  }
  return entries;
}

// The reader above must be right before it can judge the encoder: PKZIP's own output.
TEST(ReduceReference, ReadsWhatPkzipReduced) {
  const std::vector<uint8_t> originals[] = {samples::Fixture("legacy/sharpcompress/test.exe"),
                                            samples::Fixture("legacy/sharpcompress/test.jpg")};
  ASSERT_FALSE(originals[0].empty() || originals[1].empty())
      << "fixtures missing under " KORVALIN_FIXTURES;
  for (int factor = 1; factor <= 4; ++factor) {
    std::string archive = "legacy/sharpcompress/Zip.reduce" + std::to_string(factor) + ".zip";
    int checked = 0;
    for (const StoredEntry& entry : ReadArchive(samples::Fixture(archive))) {
      const std::vector<uint8_t>* original = entry.name == "TEST.EXE"   ? &originals[0]
                                             : entry.name == "TEST.JPG" ? &originals[1]
                                                                        : nullptr;
      if (!original) continue;
      SCOPED_TRACE(archive + " " + entry.name);
      ASSERT_EQ(entry.method, 1 + factor);
      std::optional<Unreduced> decoded = Unreduce(entry.data, entry.size, factor, nullptr);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_TRUE(decoded->bytes == *original);
      EXPECT_EQ(zipwriter::Crc32(decoded->bytes.data(), decoded->bytes.size()), entry.crc);
      // One whole unread byte is still accepted here, while the round trip below demands fewer
      // than 8 bits.
      EXPECT_LE(decoded->unusedBits, 8u);
      ++checked;
    }
    // Entries with other names are skipped, so without this count an archive that yielded none
    // would pass unnoticed.
    EXPECT_EQ(checked, 2) << archive;
  }
}

class ReduceRoundTrip : public testing::TestWithParam<int> {};

TEST_P(ReduceRoundTrip, EverySampleComesBack) {
  const int factor = GetParam();
  Seen seen;
  for (const samples::Input& input : samples::All()) {
    SCOPED_TRACE(input.name);
    std::vector<uint8_t> reduced = encoders::Reduce(input.bytes, factor);
    std::optional<Unreduced> decoded = Unreduce(reduced, input.bytes.size(), factor, &seen);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->bytes == input.bytes);
    // A reader that checks for unused input tolerates only the padding of the last byte.
    EXPECT_LT(decoded->unusedBits, 8u);
  }
  // The samples drive the stream through every form a reader has to handle.
  EXPECT_GT(seen.escapedLiterals, 0u);
  EXPECT_GT(seen.lengthBytes, 0u);
  EXPECT_GT(seen.beforeStart, 0u);
  // The farthest distance the format can express: for factor 1 the high part is at most 1, so 256
  // + 255 + 1 = 512.
  EXPECT_EQ(seen.farthest, size_t{256} << factor);
}

INSTANTIATE_TEST_SUITE_P(Factors, ReduceRoundTrip, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "factor" + std::to_string(info.param); });

}  // namespace
