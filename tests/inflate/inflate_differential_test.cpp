// Streams made by other compressors, decoded through the entry writer's decode step: every
// byte and the CRC must match the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/inflate/compressors.h"
#include "tests/inflate/sample_data.h"
#include "tests/support/entry_harness.h"

namespace {

using samples::Bytes;

// One compressor setting under test. The plain function pointer lets a single loop drive
// compressors whose own parameters differ.
struct Encoder {
  std::string name;
  Bytes (*compress)(const Bytes&, int, int);
  // Passed to compress as they stand: level and strategy for ByZlib, level for ByLibdeflate,
  // iterations for ByZopfli; the last two ignore b.
  int a, b;
};

Bytes ByZlib(const Bytes& in, int level, int strategy) { return compressors::Zlib(in, level, strategy); }
Bytes ByLibdeflate(const Bytes& in, int level, int) { return compressors::Libdeflate(in, level); }
Bytes ByZopfli(const Bytes& in, int iterations, int) { return compressors::Zopfli(in, iterations); }

// Runs every encoder on every input. The checks are non-fatal, so one bad pair does not hide the
// rest, and the trace names the pair.
void ExpectDecodes(const std::vector<Encoder>& encoders, const std::vector<samples::Sample>& inputs) {
  for (const samples::Sample& s : inputs) {
    for (const Encoder& e : encoders) {
      SCOPED_TRACE(s.name + " / " + e.name);
      Bytes stream = e.compress(s.bytes, e.a, e.b);
      // Size and CRC come from the input, not from the decoder, so a wrong byte also shows in the
      // result.
      CentralEntry entry = entrytest::MakeEntry(8, (uint32_t)stream.size(), (uint32_t)s.bytes.size(),
                                                entrytest::Crc32Of(s.bytes));
      entrytest::DecodeOutcome out = entrytest::DecodeStream(stream, entry);
      EXPECT_EQ(out.result, 1);
      EXPECT_TRUE(out.boxes.empty());
      EXPECT_EQ(out.output.size(), s.bytes.size());
      // Compared inside EXPECT_TRUE so that a mismatch does not print whole buffers; the size
      // check above gives the numbers.
      EXPECT_TRUE(out.output == s.bytes);
    }
  }
}

// Built on the first call and then shared by the tests, which must not depend on their order.
const std::vector<samples::Sample>& Inputs() {
  static const std::vector<samples::Sample> inputs = samples::Standard(true);
  return inputs;
}

TEST(InflateAgainstCompressors, ZlibLevelsAndStrategies) {
  const std::pair<const char*, int> strategies[] = {{"default", Z_DEFAULT_STRATEGY},
                                                    {"filtered", Z_FILTERED},
                                                    {"huffman-only", Z_HUFFMAN_ONLY},
                                                    {"rle", Z_RLE},
                                                    {"fixed", Z_FIXED}};
  std::vector<Encoder> encoders;
  for (auto [name, strategy] : strategies) {
    // Ten levels for each of five strategies: 50 encoders per input.
    for (int level = 0; level <= 9; level++) {
      encoders.push_back({"zlib " + std::to_string(level) + " " + name, ByZlib, level, strategy});
    }
  }
  ExpectDecodes(encoders, Inputs());
}

TEST(InflateAgainstCompressors, LibdeflateLevels) {
  std::vector<Encoder> encoders;
  for (int level = 1; level <= 12; level++) {
    encoders.push_back({"libdeflate " + std::to_string(level), ByLibdeflate, level, 0});
  }
  ExpectDecodes(encoders, Inputs());
}

// Zopfli takes about a second per 100 KB, so it gets the standard mix without the large
// input, plus a slice of it.
TEST(InflateAgainstCompressors, Zopfli) {
  std::vector<samples::Sample> inputs(Inputs().begin(), Inputs().end() - 1);
  // The last input must hold at least 262144 bytes (256 * 1024), or the end iterator runs past it.
  inputs.push_back({"mixed 256 KB", Bytes(Inputs().back().bytes.begin(), Inputs().back().bytes.begin() + 262144)});
  ExpectDecodes({{"zopfli", ByZopfli, 3, 0}}, inputs);
}

}  // namespace
