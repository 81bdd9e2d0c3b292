// Shrunk streams written code by code: the dictionary's corner cases, through the entry
// writer (the damaged streams the bare decoder refuses: bare_decoder_test.cpp).
#include <gtest/gtest.h>

#include "tests/legacy/legacy_decode.h"
#include "tests/legacy/stream_writer.h"

namespace {

void ExpectDecodes(const ShrinkWriter& s, const std::string& expected) {
  entrytest::DecodeOutcome out = DecodeAs(1, 0, s.w.Bytes(), Bytes(expected));
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_EQ(std::string(out.output.begin(), out.output.end()), expected);
}

TEST(Unshrink, CodeJustDefinedByTheEncoder) {
  ShrinkWriter s;
  s.Code(97);
  s.Code(257);  // not yet in the decoder's dictionary: "a" plus its own first byte
  ExpectDecodes(s, "aaa");
}

TEST(Unshrink, PartialClearBeforeAnyCodeFreesNothing) {
  ShrinkWriter s;
  s.Code('a');
  s.PartialClear();
  s.Code('b');   // 257 = "ab"
  s.Code(257);
  ExpectDecodes(s, "abab");
}

TEST(Unshrink, WidthRaisedTwiceTakesEffectAfterEachSubcode) {
  ShrinkWriter s;
  s.Code('a');
  s.RaiseWidth();  // 256 and 1 at 9 bits
  s.RaiseWidth();  // 256 and 1 at 10 bits
  s.Code('b');     // 11 bits from here on
  s.Code(257);
  ExpectDecodes(s, "abab");
}

TEST(Unshrink, UnknownSubcodesAreSkipped) {
  ShrinkWriter s;
  s.Code('a');
  for (int subcode : {0, 3, 255, 511}) {
    s.Code(256);
    s.Code(subcode);
  }
  s.Code('b');
  s.Code(257);
  ExpectDecodes(s, "abab");
}

// Builds 257 = ab, 259 = 257 + c with child 261, and leaves 258, 260, 261; then two partial
// clears. Only codes below nextFree take part in one: at the second clear 259 lies above
// nextFree (258), so it is neither freed nor counted as a child, and its prefix 257 is freed.
std::string WriteTwoClears(ShrinkWriter& s) {
  s.Code('a');
  s.Code('b');   // 257 = ab
  s.Code(257);   // 258 = ba
  s.Code('c');   // 259 = 257 + c
  s.Code(259);   // 260 = ca
  s.Code('d');   // 261 = 259 + d
  s.PartialClear();  // frees the leaves 258, 260, 261; nextFree 258
  s.PartialClear();  // looks at 257 alone: no child below 258, so 257 goes
  return "ababcabcd";
}

TEST(Unshrink, PartialClearLooksOnlyBelowNextFree) {
  ShrinkWriter s;
  std::string expected = WriteTwoClears(s);
  s.Code('e');   // 257 = de, nextFree 258
  s.Code(259);   // 257 + c = dec; 258 = ed, nextFree skips the used 259 to 260
  s.Code(260);   // nextFree itself: dec + d
  ExpectDecodes(s, expected + "e" + "dec" + "decd");
}

// The free test applies at every step of the walk: 259 is in use, but its prefix 257 is
// free, and stands for the previous string plus its first byte, as nextFree does.
TEST(Unshrink, WalkThroughAFreedPrefix) {
  ShrinkWriter s;
  std::string expected = WriteTwoClears(s);
  s.Code(259);   // d + d + c; 257 = dd
  s.Code(257);
  ExpectDecodes(s, expected + "ddc" + "dd");
}

// Literal codes alone fill the dictionary at 9 bits; after that codes decode without new
// entries, and a partial clear makes room again from the lowest code it frees.
TEST(Unshrink, DictionaryFullThenPartialClear) {
  ShrinkWriter s;
  std::string expected = "xyxya";
  s.Code('x');
  s.Code('y');  // 257 = xy
  s.Code(257);  // 258 = yx
  s.Code('a');  // 259 = 257 + a
  for (int code = 260; code < 8192; code++) {
    s.Code('a');  // 260 to 8,191 = aa
    expected += 'a';
  }
  s.Code(8191);
  s.Code(259);
  s.Code(257);  // the last code before the clear has a child (259): it survives
  expected += "aaxyaxy";
  s.PartialClear();  // keeps only 257; nextFree 258
  s.Code('b');   // 258 = 257 + b
  s.Code(258);   // 259 = b + x
  s.Code(259);   // 260 = 258 + b
  s.Code(261);   // nextFree itself: bx + b
  s.Code(8191);  // freed: previous string plus its first byte
  expected += "bxybbxbxbbxbb";
  ExpectDecodes(s, expected);
}

}  // namespace
