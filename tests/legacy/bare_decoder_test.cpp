// Streams each legacy decoder must refuse, and empty entries, on the bare decoders in memory
// (decode/memory/memory_stream.h): the unwind code itself, which the entry writer turns into
// one message for every kind of damage.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "tests/legacy/stream_writer.h"

namespace {

// The bare unwind code of the method's decoder, chosen as the entry writer chooses it
// (DecodeMethod), for an entry declaring `size` bytes.
int DecoderCode(uint16_t method, uint16_t flags, const std::vector<uint8_t>& compressed, uint32_t size) {
  DecodeJob job = {method, flags, (uint32_t)compressed.size(), size};
  return memdecode::Decode(job, compressed.data(), compressed.size(), nullptr).code;
}

struct DamagedShrink {
  const char* what;
  std::vector<int> codes;  // -1 raises the width
};

class UnshrinkDamage : public testing::TestWithParam<DamagedShrink> {};

// Each stream would leave the tables or walk for ever; it ends as damaged, although more
// output is declared and enough input follows.
TEST_P(UnshrinkDamage, EndsAsCorrupt) {
  ShrinkWriter s;
  for (int code : GetParam().codes) {
    if (code < 0) {
      s.RaiseWidth();
    } else {
      s.Code(code);
    }
  }
  for (int i = 0; i < 100; i++) s.Code('z');
  EXPECT_EQ(DecoderCode(1, 0, s.w.Bytes(), 100000), UnwindCorrupt);
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, UnshrinkDamage,
    testing::Values(DamagedShrink{"first code is the control code", {256, 1}},
                    DamagedShrink{"first code is no byte", {300}},
                    DamagedShrink{"width beyond 13 bits", {'a', -1, -1, -1, -1, -1}},
                    // 300 is free: "aa" through previous 'a'; then 301 walks to 300, free again
                    DamagedShrink{"free previous code", {'a', 300, 301}},
                    // 258 is taken as the previous code of the entry 258 itself: a loop
                    DamagedShrink{"string longer than the stack", {'a', 258, 'b', 258}}),
    [](const testing::TestParamInfo<DamagedShrink>& info) {
      std::string name = info.param.what;
      for (char& c : name) c = isalnum((unsigned char)c) ? c : '_';
      return name;
    });

// An index that the width allows but the set does not hold is damage.
TEST(Unreduce, IndexPastTheSetIsCorrupt) {
  std::vector<std::vector<uint8_t>> sets(256);
  sets[0] = {1, 2, 3};  // 2 index bits: 3 names no follower
  ReduceWriter r(sets);
  r.RawIndex(3);
  for (int i = 0; i < 100; i++) r.Byte('z');
  EXPECT_EQ(DecoderCode(2, 0, r.w.Bytes(), 1000), UnwindCorrupt);
}

struct BadTree {
  const char* what;
  std::vector<uint8_t> lengthTree;  // count byte and entries
};

class ExplodeBadTree : public testing::TestWithParam<BadTree> {};

TEST_P(ExplodeBadTree, IsCorrupt) {
  StreamWriter w;
  for (uint8_t b : GetParam().lengthTree) w.Bits(b, 8);
  for (int i = 0; i < 64; i++) w.Bits(0x55, 8);  // enough input for a decoder that reads on
  EXPECT_EQ(DecoderCode(6, 0, w.Bytes(), 1000), UnwindCorrupt);
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, ExplodeBadTree,
    testing::Values(BadTree{"counts_sum_to_65", {4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}},
                    BadTree{"counts_sum_to_63", {3, 0xF5, 0xF5, 0xF5, 0xE5}},
                    BadTree{"64_codes_of_1_bit", {3, 0xF0, 0xF0, 0xF0, 0xF0}},
                    BadTree{"incomplete", {3, 0xF6, 0xF6, 0xF6, 0xF6}}),
    [](const testing::TestParamInfo<BadTree>& info) { return std::string(info.param.what); });

// Declared size 0 ends before any table is read: done while at most 8 bits of data remain
// (what the entry writer makes of the same entries: LegacyDamage.EmptyEntries).
TEST(LegacyDamage, EmptyEntriesEndBeforeAnyTable) {
  for (uint16_t method : {1, 2, 3, 4, 5, 6}) {
    for (int size : {0, 1, 2}) {
      std::vector<uint8_t> data(size, 0xFF);
      int expected = size < 2 ? UnwindDone : UnwindCorrupt;
      EXPECT_EQ(DecoderCode(method, 6, data, 0), expected) << "method " << method << " size " << size;
    }
  }
}

}  // namespace
