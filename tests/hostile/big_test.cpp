// The hostile archives that are big in what they declare, kept cheap: a deflate entry far
// larger than 4 GiB whose header gives its size modulo 2^32, and 65,535 tiny entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/hostile/deflate_streams.h"
#include "tests/hostile/hostile_run.h"

namespace hostile {
namespace {

// An entry of 1 + 258 * matches zero bytes whose header holds that size modulo 2^32, and
// the CRC of that many zeros: what the extractor would compare, were the stream no longer.
forged::Entry Bomb(uint64_t matches) {
  uint64_t size = 1 + 258 * matches;
  forged::Entry e;
  e.name = "null.bin";
  e.method = 8;
  e.uncompressedSize = (uint32_t)size;
  e.data = ZeroBomb(matches);
  std::vector<uint8_t> zeros(e.uncompressedSize < (4u << 20) ? e.uncompressedSize : 0);
  e.crc = (uint32_t)crc32(0, zeros.data(), (uInt)zeros.size());
  return e;
}

TEST(Bomb, StreamIsWhatItSays) {
  // The hand-made stream, checked by zlib on a small count.
  std::vector<uint8_t> stream = ZeroBomb(1000);
  std::vector<uint8_t> out(1 + 258 * 1000 + 10);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = stream.data();
  z.avail_in = (uInt)stream.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.total_out, 1u + 258 * 1000);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
}

// The calls the child counted: "calls write=W read=R".
void Calls(const std::vector<std::string>& transcript, int& writes, int& reads) {
  writes = reads = -1;
  for (const std::string& line : transcript) std::sscanf(line.c_str(), "calls write=%d read=%d", &writes, &reads);
}

// The transcript without the counts line.
std::vector<std::string> Shown(const std::vector<std::string>& transcript) {
  std::vector<std::string> shown;
  for (const std::string& line : transcript) {
    if (line.rfind("calls ", 0) != 0) shown.push_back(line);
  }
  return shown;
}

TEST(Bomb, OutputStopsAtTheDeclaredSizeAndTheFileGoes) {
  // 8 GiB and 1 MiB or so of zeros from 8 MB of stream; the header says about 1 MiB.
  uint64_t matches = ((2ull << 32) + (1 << 20)) / 258;
  forged::Entry bomb = Bomb(matches);
  ASSERT_LT(bomb.uncompressedSize, 2u << 20);
  Outcome out = RunProgram(Program({bomb, forged::Stored("danach.txt", {'d'})}), {Ok(), No()}, true);
  EXPECT_EQ(Shown(out.transcript), (std::vector<std::string>{DamagedLine(), StopLine(), "exit 0"}));
  EXPECT_EQ(out.tree, (std::vector<std::string>{FileLine("danach.txt", {'d'})}));
  // The declared size in flushes of 32 KB, and a few reads of the 8 MB stream: the
  // extractor stopped at the declared size, not after 8 GiB.
  int writes, reads;
  Calls(out.transcript, writes, reads);
  EXPECT_LE(writes, (int)(bomb.uncompressedSize / 32768) + 2);
  EXPECT_LE(reads, 32);
}

TEST(Bomb, SizeOfTenGibModuloFourIsNegativeAndRefusedAtOnce) {
  // 10 GiB and a little: the low 32 bits have the top bit set, a size no entry may have.
  uint64_t matches = (10ull << 30) / 258 + 1;
  forged::Entry bomb = Bomb(matches);
  ASSERT_GE(bomb.uncompressedSize, 0x80000000u);
  Outcome out = RunProgram(Program({bomb}), {Ok(), No()}, true);
  EXPECT_EQ(Shown(out.transcript), (std::vector<std::string>{DamagedLine(), StopLine(), "exit 0"}));
  EXPECT_TRUE(out.tree.empty());
  int writes, reads;
  Calls(out.transcript, writes, reads);
  EXPECT_EQ(writes, 0);
  EXPECT_LE(reads, 32);
}

TEST(TinyEntries, AllSixtyFiveThousandFiveHundredThirtyFiveAreWritten) {
  std::vector<forged::Entry> entries;
  for (int i = 0; i < 65535; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d", i);
    entries.push_back(forged::Stored(name, {(uint8_t)('a' + i % 26)}));
  }
  Outcome out = RunProgram(Program(entries), {});
  EXPECT_EQ(out.transcript, (std::vector<std::string>{"exit 0"}));
  ASSERT_EQ(out.tree.size(), 65535u);
  for (int i : {0, 1, 32767, 65534}) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d", i);
    EXPECT_EQ(out.tree[i], FileLine(name, {(uint8_t)('a' + i % 26)}));
  }
}

// A file of more than 4 GiB: the stub's archive A below 4 GiB, another archive B at the
// end, where every other tool looks. The size's high part is not ignored: nothing of A is
// written. (The gap is sparse, so the file costs no disk.)
TEST(PastFourGiB, FileIsRefusedWhole) {
  Bytes other = forged::Write({}, {forged::Stored("harmlos.txt", {'h'})});
  Outcome out = RunProgram(Program({forged::Stored("boese.txt", {'b'})}), {Ok()}, false, other);
  EXPECT_EQ(out.transcript, (std::vector<std::string>{DamagedLine(), "exit 1"}));
  EXPECT_TRUE(out.tree.empty());
}

}  // namespace
}  // namespace hostile
