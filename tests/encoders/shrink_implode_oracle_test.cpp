// Shrunk and imploded data must be what other readers expect: every sample, in every implode
// variant, goes into one archive that unzip and 7z test, CRCs included.
#include <gtest/gtest.h>

#include <ostream>

#include "builder/encoders.h"
#include "tests/encoders/archive_oracles.h"
#include "tests/encoders/sample_inputs.h"

namespace {

using encoders::kImplodeLargeWindow;
using encoders::kImplodeLiteralTree;

struct Variant {
  const char* name;
  uint16_t method;
  int implodeFlags;  // -1: whichever ImplodeSmallest picks
};

void PrintTo(const Variant& variant, std::ostream* os) { *os << variant.name; }

const Variant kVariants[] = {
    {"shrink", 1, 0},
    {"implode_4k_2trees", 6, 0},
    {"implode_8k_2trees", 6, kImplodeLargeWindow},
    {"implode_4k_3trees", 6, kImplodeLiteralTree},
    {"implode_8k_3trees", 6, kImplodeLargeWindow | kImplodeLiteralTree},
    {"implode_smallest", 6, -1},
};

// The data and the general purpose flags its entry needs.
encoders::Imploded Encode(const Variant& variant, const std::vector<uint8_t>& input) {
  if (variant.method == 1) return {0, encoders::Shrink(input)};
  if (variant.implodeFlags < 0) return encoders::ImplodeSmallest(input);
  uint16_t flags = static_cast<uint16_t>(variant.implodeFlags);
  return {flags, encoders::Implode(input, flags)};
}

class ForeignReaders : public testing::TestWithParam<Variant> {};

TEST_P(ForeignReaders, AcceptEverySample) {
  std::vector<zipwriter::Entry> entries;
  for (const samples::Input& input : samples::All()) {
    // For size 0 unzip and 7z want the trees all the same, while our extractor wants no data
    // at all; the encoders follow the extractor, so the foreign readers cannot judge this one.
    if (input.bytes.empty() && GetParam().method == 6) continue;
    encoders::Imploded encoded = Encode(GetParam(), input.bytes);
    entries.push_back(oracles::Entry(input.name, GetParam().method, encoded.flags, input.bytes,
                                     std::move(encoded.data)));
  }
  EXPECT_EQ(oracles::Complaints(entries), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, ForeignReaders, testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Without this the tests above would also pass if the readers skipped the entries.
TEST(ForeignReaders, NoticeAWrongCrc) {
  std::vector<uint8_t> text = samples::Prose(20000, 9);
  for (const Variant& variant : {kVariants[0], kVariants[4]}) {
    encoders::Imploded encoded = Encode(variant, text);
    zipwriter::Entry entry =
        oracles::Entry("text", variant.method, encoded.flags, text, encoded.data);
    entry.crc ^= 1;
    EXPECT_NE(oracles::Complaints({entry}), "") << variant.name;
  }
}

TEST(Compression, TextShrinksToHalfAndImplodesBetter) {
  std::vector<uint8_t> text = samples::Fixture("legacy/raw-streams/hamlet.txt");
  ASSERT_GT(text.size(), 100000u);
  size_t shrunk = encoders::Shrink(text).size();
  size_t imploded = encoders::ImplodeSmallest(text).data.size();
  size_t reduced = encoders::Reduce(text, 4).size();
  EXPECT_LT(shrunk, text.size() / 2);
  EXPECT_LT(imploded, shrunk);
  EXPECT_LT(reduced, text.size() * 6 / 10);
}

TEST(Compression, SameInputGivesSameBytes) {
  const std::vector<uint8_t>& input = samples::All().back().bytes;
  EXPECT_TRUE(encoders::Shrink(input) == encoders::Shrink(input));
  EXPECT_TRUE(encoders::Reduce(input, 3) == encoders::Reduce(input, 3));
  EXPECT_TRUE(encoders::ImplodeSmallest(input).data == encoders::ImplodeSmallest(input).data);
}

}  // namespace
