// Hand-built deflate streams through the entry writer's decode step on the stand-in: input
// read from the archive file across its blocks, and the result and messages DecodeEntry
// gives for a stream's ends and for failed writes and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "standin/host.h"
#include "tests/inflate/deflate_bits.h"
#include "tests/support/entry_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Two stored blocks placed so that the second one's header, LEN/NLEN and data fall on every
// position around the end of the first 8,192-byte input block: runs out of the buffer,
// a lone byte left in it, and refills in the middle of a block give the same bytes.
TEST(InflateEdges, StoredAcrossInputBlocks) {
  for (int first = 8176; first <= 8190; first++) {
    SCOPED_TRACE(first);
    Bytes a(first), b(3000);
    for (int i = 0; i < first; i++) a[i] = (uint8_t)(i * 7 + 1);
    for (int i = 0; i < 3000; i++) b[i] = (uint8_t)(i * 13 + 5);
    // 0 00 | fill | LEN | NLEN | first bytes || 1 00 | fill | LEN | NLEN | 3000 bytes
    DeflateBits o;
    StoredBlock(o, 0, a);
    StoredBlock(o, 1, b);
    Bytes stream = o.Bytes();
    Bytes expect = a;
    expect.insert(expect.end(), b.begin(), b.end());
    auto out = entrytest::DecodeStream(
        stream, entrytest::MakeEntry(8, (uint32_t)stream.size(), (uint32_t)expect.size(), entrytest::Crc32Of(expect)));
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.output == expect);
  }
}

// A hand-built stream through the entry writer's decode step: its result and messages when
// the declared size or CRC differ, a write fails or the user cancels.
TEST(InflateEdges, ThroughDecodeEntry) {
  DeflateBits o;
  FixedHeader(o, 1);
  FixedText(o, "Hallo");
  FixedSymbol(o, 256);
  Bytes stream = o.Bytes();
  Bytes text = Text("Hallo");
  struct Case {
    const char* name;
    uint32_t declared;
    uint32_t crc;
    std::function<void()> before;
    int result;
    std::vector<std::string> boxes;
  };
  uint32_t crc = entrytest::Crc32Of(text);
  std::vector<Case> cases = {
      {"complete", 5, crc, {}, 1, {}},
      {"CRC differs", 5, crc ^ 1, {}, 0, {TEXT_ARCHIVE_DAMAGED}},
      {"declared one more", 6, crc, {}, 0, {TEXT_ARCHIVE_DAMAGED}},
      {"declared one less", 4, crc, {}, 0, {TEXT_ARCHIVE_DAMAGED}},
      {"write fails", 5, crc, [] { host::FailCall(host::Call::Write, 1); }, 0, {TEXT_WRITE_FAILED}},
      {"short write", 5, crc, [] { host::ShortWrite(1, 4); }, 0, {TEXT_WRITE_FAILED}},
      // A confirmed Cancel leaves at the pump after the first flush, silently.
      {"cancelled", 5, crc, [] { state.aborted = 1; }, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = entrytest::DecodeStream(stream, entrytest::MakeEntry(8, (uint32_t)stream.size(), c.declared, c.crc),
                                       c.before);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.boxes, c.boxes);
    if (c.result) {
      EXPECT_EQ(out.output, text);
    }
  }
}

}  // namespace
