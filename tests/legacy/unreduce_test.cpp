// Reduced streams written byte by byte through the entry writer: follower sets and the DLE
// sequences of each factor (a damaged index on the bare decoder: bare_decoder_test.cpp).
#include <gtest/gtest.h>

#include "tests/legacy/legacy_decode.h"
#include "tests/legacy/stream_writer.h"

namespace {

constexpr uint8_t Dle = 144;

// Varied bytes without DLE, so that a wrong distance shows in the output.
std::vector<uint8_t> History(int n) {
  std::vector<uint8_t> bytes;
  uint32_t x = 12345;
  while ((int)bytes.size() < n) {
    x = x * 1103515245 + 12345;
    uint8_t b = (uint8_t)(x >> 16);
    if (b != Dle) bytes.push_back(b);
  }
  return bytes;
}

void ExpectDecodes(int factor, const ReduceWriter& r, const std::vector<uint8_t>& expected) {
  entrytest::DecodeOutcome out = DecodeAs((uint16_t)(factor + 1), 0, r.w.Bytes(), expected);
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_TRUE(out.output == expected);
}

void AppendCopy(std::vector<uint8_t>& out, int distance, int length) {
  for (int i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
}

TEST(Unreduce, DleZeroIsALiteralDle) {
  for (int factor = 1; factor <= 4; factor++) {
    ReduceWriter r;
    for (uint8_t b : std::vector<uint8_t>{'x', Dle, 0, Dle, 0, 'y'}) r.Byte(b);
    ExpectDecodes(factor, r, {'x', Dle, Dle, 'y'});
  }
}

struct Reference {
  int factor;
  std::vector<uint8_t> sequence;  // DLE, V, the length byte if any, D
  int length;
  int distance;
};

class UnreduceReference : public testing::TestWithParam<Reference> {};

TEST_P(UnreduceReference, CopiesLengthFromDistance) {
  const Reference& ref = GetParam();
  std::vector<uint8_t> expected = History(4200);
  ReduceWriter r;
  for (uint8_t b : expected) r.Byte(b);
  for (uint8_t b : ref.sequence) r.Byte(b);
  AppendCopy(expected, ref.distance, ref.length);
  r.Byte('!');
  expected.push_back('!');
  ExpectDecodes(ref.factor, r, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, UnreduceReference,
    testing::Values(Reference{1, {Dle, 0x85, 0x10}, 8, 273},
                    Reference{4, {Dle, 0x1F, 0x02, 0x00}, 20, 257},
                    Reference{2, {Dle, 0x40, 0x05}, 3, 262},          // the shortest
                    Reference{1, {Dle, 0xFF, 0xFF, 0xFF}, 385, 512},  // the longest and farthest
                    Reference{2, {Dle, 0xFF, 0xFF, 0xFF}, 321, 1024},
                    Reference{3, {Dle, 0xFF, 0xFF, 0xFF}, 289, 2048},
                    Reference{4, {Dle, 0xFF, 0xFF, 0xFF}, 273, 4096},
                    Reference{3, {Dle, 0x01, 0x00}, 4, 1}));          // overlapping: repeats

TEST(Unreduce, ReferenceAtTheStartCopiesZeros) {
  DirtyRing();
  ReduceWriter r;
  for (uint8_t b : std::vector<uint8_t>{Dle, 0xF3, 0xFF, 'a'}) r.Byte(b);  // factor 4: 6 bytes from 4,096 back
  ExpectDecodes(4, r, {0, 0, 0, 0, 0, 0, 'a'});
}

TEST(Unreduce, FollowerSetsOfOneAndOfSixtyThree) {
  std::vector<std::vector<uint8_t>> sets(256);
  sets['a'] = {'b'};                        // indexed with 1 bit
  for (int i = 0; i < 63; i++) sets['b'].push_back((uint8_t)(200 - i));  // with 6 bits
  ReduceWriter r(sets);
  std::vector<uint8_t> expected = {'a', 'b', 138, 'a', 'b', 200, 'a', 'b', 'c'};
  for (uint8_t b : expected) r.Byte(b);  // 'c' is not in the set of 'b': flag bit and 8 raw bits
  ExpectDecodes(2, r, expected);
}

// The set is chosen by the byte last decoded, DLE sequences included: the byte after a DLE
// uses the set of 144, and after DLE 0 the set of 0, although 144 was written.
TEST(Unreduce, SetChosenByTheLastDecodedByte) {
  std::vector<std::vector<uint8_t>> sets(256);
  sets[Dle] = {0x85, 0};
  sets[0x85] = {0x10};
  sets[0] = {'q'};
  sets['q'] = {Dle};
  ReduceWriter r(sets);
  std::vector<uint8_t> expected = History(300);
  expected.push_back('q');
  for (uint8_t b : expected) r.Byte(b);
  for (uint8_t b : std::vector<uint8_t>{Dle, 0, 'q', Dle, 0x85, 0x10, 'q'}) r.Byte(b);
  expected.push_back(Dle);
  expected.push_back('q');
  AppendCopy(expected, 273, 8);
  expected.push_back('q');
  ExpectDecodes(1, r, expected);
}

}  // namespace
