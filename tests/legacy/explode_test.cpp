// Imploded streams with simple trees through the entry writer: the four variants, the
// history before the first byte and the longest match (malformed trees on the bare decoder:
// bare_decoder_test.cpp).
#include <gtest/gtest.h>

#include "tests/legacy/legacy_decode.h"
#include "tests/legacy/stream_writer.h"

namespace {

void AppendCopy(std::vector<uint8_t>& out, int distance, int length) {
  for (int i = 0; i < length; i++) out.push_back(distance > (int)out.size() ? 0 : out[out.size() - distance]);
}

void ExpectDecodes(uint16_t flags, const ImplodeWriter& s, const std::vector<uint8_t>& expected) {
  entrytest::DecodeOutcome out = DecodeAs(6, flags, s.w.Bytes(), expected);
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_TRUE(out.output == expected);
}

class ExplodeVariant : public testing::TestWithParam<uint16_t> {};

// Literals, the shortest match, a far one and the longest; zeros before the first byte.
TEST_P(ExplodeVariant, Decodes) {
  uint16_t flags = GetParam();
  ImplodeWriter s(flags);
  int farthest = (flags & 2) ? 8192 : 4096;
  std::vector<uint8_t> expected;
  DirtyRing();
  s.Match(farthest, s.Minimum());  // at the very start: zeros
  AppendCopy(expected, farthest, s.Minimum());
  s.Literal('a');
  expected.push_back('a');
  s.Match(6, 8);  // partly before the first byte
  AppendCopy(expected, 6, 8);
  for (int i = 0; i < farthest + 100; i++) {
    uint8_t b = (uint8_t)(i * 7 + i / 251);
    s.Literal(b);
    expected.push_back(b);
  }
  for (auto [distance, length] : {std::pair{1, s.Minimum()}, {farthest, 40}, {3, 62 + s.Minimum()},
                                  {100, 63 + s.Minimum()}, {2, 318 + s.Minimum()}}) {
    s.Match(distance, length);
    AppendCopy(expected, distance, length);
  }
  ExpectDecodes(flags, s, expected);
}

INSTANTIATE_TEST_SUITE_P(Legacy, ExplodeVariant, testing::Values(0, 2, 4, 6));

// Length symbol 63 and 8 raw bits of 255: the longest match of each minimum.
TEST(Explode, LongestMatch) {
  for (uint16_t flags : {0, 4}) {
    ImplodeWriter s(flags);
    s.Literal('q');
    s.Match(1, 63 + 255 + s.Minimum());
    ExpectDecodes(flags, s, std::vector<uint8_t>(1 + (flags ? 321 : 320), 'q'));
  }
}

}  // namespace
