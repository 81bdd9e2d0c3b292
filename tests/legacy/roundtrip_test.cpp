// The builder's shrink, reduce and implode encoders feed our decoders: varied inputs come
// back byte for byte through the whole decoding path.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "builder/encoders.h"
#include "tests/legacy/legacy_decode.h"

namespace {

// The fixed seed gives the same words on every run, so a failure can be repeated.
std::vector<uint8_t> Text(size_t size) {
  static const char* const words[] = {"der ", "Datei ", "und ", "ist ", "nicht ", "Archiv ",
                                      "Ziel\r\n", "beschaedigt. ", "SETUP.EXE ", "ein "};
  std::mt19937 random(7);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const char* w = words[random() % 10];
    out.insert(out.end(), w, w + strlen(w));
  }
  // The last word may run past the size and is cut here.
  out.resize(size);
  return out;
}

std::vector<uint8_t> Noise(size_t size) {
  std::mt19937 random(11);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = (uint8_t)random();
  return out;
}

// Runs of 0, 144 and other bytes, and short structured records in between.
std::vector<uint8_t> Runs(size_t size) {
  std::mt19937 random(13);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    // A third of the runs are 0. The second draw happens only for the rest, so 144 gets a third of
    // two thirds, about 2 in 9, and the remaining 4 in 9 take a random byte.
    uint8_t value = random() % 3 == 0 ? 0 : random() % 3 == 0 ? 144 : (uint8_t)random();
    // About one run in four has 1 to 3000 bytes, the others 1 to 12.
    out.insert(out.end(), 1 + random() % (random() % 4 == 0 ? 3000 : 12), value);
    // The value follows from the position, with the product taken before the shift: at sizes 8, 9
    // and 10 it is 13, 14 and 16.
    for (int i = 0; i < 8; i++) out.push_back((uint8_t)(out.size() * 13 >> 3));
  }
  out.resize(size);
  return out;
}

struct Input {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Built once on the first call and shared by the tests of all codecs, which only read it.
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> v = {{"empty", {}}, {"one_byte", {144}}, {"text_64k", Text(65536)},
                            {"noise_20k", Noise(20000)}, {"runs_100k", Runs(100000)}};
    std::vector<uint8_t> mix = Text(1500000);
    std::vector<uint8_t> noise = Noise(300000), runs = Runs(700000);
    mix.insert(mix.begin() + 400000, noise.begin(), noise.end());
    // This offset counts the noise already inserted. The result is 400,000 bytes of text, 300,000
    // of noise, 300,000 of text, 700,000 of runs and the last 800,000 of text, 2,500,000 in all.
    mix.insert(mix.begin() + 1000000, runs.begin(), runs.end());
    v.push_back({"mix_2500k", mix});
    return v;
  }();
  return inputs;
}

struct Codec {
  const char* name;
  uint16_t method;
  uint16_t flags;
};

class LegacyRoundTrip : public testing::TestWithParam<Codec> {};

TEST_P(LegacyRoundTrip, EveryInputComesBack) {
  const Codec& c = GetParam();
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    // Methods 2 to 5 are reduce with factors 1 to 4, hence method - 1. Implode needs the flags
    // here and again in DecodeAs, because the decoder must assume the same window and number of
    // trees.
    std::vector<uint8_t> data = c.method == 1   ? encoders::Shrink(input.bytes)
                                : c.method == 6 ? encoders::Implode(input.bytes, c.flags)
                                                : encoders::Reduce(input.bytes, c.method - 1);
    entrytest::DecodeOutcome out = DecodeAs(c.method, c.flags, data, input.bytes);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_TRUE(out.output == input.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Legacy, LegacyRoundTrip,
                         testing::Values(Codec{"shrink", 1, 0}, Codec{"reduce1", 2, 0}, Codec{"reduce2", 3, 0},
                                         Codec{"reduce3", 4, 0}, Codec{"reduce4", 5, 0},
                                         Codec{"implode_4k_2trees", 6, 0}, Codec{"implode_8k_2trees", 6, 2},
                                         Codec{"implode_4k_3trees", 6, 4}, Codec{"implode_8k_3trees", 6, 6}),
                         [](const testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

}  // namespace
