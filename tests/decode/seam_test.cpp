// The bit input and the output window on the decoders' memory seam: what they read and
// write, in what pieces, at the corners of their buffers; and Inflate's fast loop against
// its simple loop on damaged streams. Built twice: in the host's word width and in the 32
// bits of the stub's words.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "decode/window.h"
#include "tests/inflate/deflate_bits.h"
#include "tests/support/raw_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = (uint8_t)random();
  return b;
}

// Bit `i` of the stream, least significant bit of each byte first.
uint32_t BitsOf(const Bytes& b, uint64_t from, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; k++) v |= (uint32_t)((b[(from + k) >> 3] >> ((from + k) & 7)) & 1) << k;
  return v;
}

// `body` with the bit input over `input`, none read yet: the unwind code, 0 when it returned.
int WithInput(const Bytes& input, const std::function<void()>& body) {
  memdecode::Open(input.data(), input.size(), nullptr);
  memdecode::LogSizes();
  return memdecode::CatchUnwind([&] {
    BeginInput((uint32_t)input.size());
    body();
  });
}

// Reads `consumed` bits in pieces of at most 16.
void Consume(uint64_t consumed) {
  for (; consumed >= 16; consumed -= 16) GetBits(16);
  if (consumed > 0) GetBits((int)consumed);
}

// ---- bit input -------------------------------------------------------------------------

TEST(BitInput, SixteenBitsAcrossARefillWithFifteenHeld) {
  // The first block ends with 15 unread bits; the 16th comes from the next block.
  Bytes input = RandomBytes(InputBufferSize + 100, 1);
  uint32_t got = 0;
  int code = WithInput(input, [&] {
    Consume(8 * InputBufferSize - 15);
    EXPECT_EQ(bitInput.validBits - bitInput.bitPos, 15);
    got = GetBits(16);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(got, BitsOf(input, 8 * InputBufferSize - 15, 16));
  EXPECT_EQ(memdecode::ReadSizes(), (std::vector<int>{InputBufferSize, 100}));
}

TEST(BitInput, ExactlyNBitsLeftAreReadAndOneFewerEndTheEntry) {
  for (int n : {1, 7, 8, 9, 15, 16}) {
    for (int shortBy : {0, 1}) {
      Bytes input = RandomBytes(5, (unsigned)n);
      uint64_t total = 8 * input.size();
      uint32_t got = 0xFFFFFFFF;
      int code = WithInput(input, [&] {
        Consume(total - (uint64_t)n + (uint64_t)shortBy);
        got = GetBits(n);
      });
      if (shortBy == 0) {
        EXPECT_EQ(code, 0) << n;
        EXPECT_EQ(got, BitsOf(input, total - (uint64_t)n, n)) << n;
      } else {
        EXPECT_EQ(code, UnwindCorrupt) << n << " bits asked, " << n - 1 << " left";
      }
    }
  }
}

TEST(BitInput, PeekSixteenWithThreeLeftThenSkip) {
  Bytes input = RandomBytes(3, 7);
  for (int skip : {3, 4}) {
    uint32_t peeked = 0;
    int code = WithInput(input, [&] {
      Consume(21);
      peeked = PeekBits(16);
      SkipBits(skip);
    });
    EXPECT_EQ(peeked & 7, BitsOf(input, 21, 3));
    // Three bits can be skipped; a fourth lies past the data.
    EXPECT_EQ(code, skip == 3 ? 0 : UnwindCorrupt) << skip;
  }
}

TEST(BitInput, NoBitsAtTheEndAreNoRead) {
  Bytes input = RandomBytes(4, 9);
  uint32_t got = 1;
  int code = WithInput(input, [&] {
    Consume(32);
    got = GetBits(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(memdecode::ReadSizes(), std::vector<int>{4});
}

TEST(BitInput, RefillsReadWholeBlocksAndThenTheRest) {
  struct {
    size_t size;
    std::vector<int> reads;
  } cases[] = {
      {1, {1}},
      {InputBufferSize - 1, {InputBufferSize - 1}},
      {InputBufferSize, {InputBufferSize}},
      {InputBufferSize + 1, {InputBufferSize, 1}},
      {3 * InputBufferSize + 5, {InputBufferSize, InputBufferSize, InputBufferSize, 5}},
  };
  for (const auto& c : cases) {
    Bytes input = RandomBytes(c.size, (unsigned)c.size);
    bool same = true;
    int code = WithInput(input, [&] {
      for (uint64_t at = 0; at < 8 * c.size; at += 8) same = same && GetBits(8) == input[at / 8];
    });
    EXPECT_EQ(code, 0) << c.size;
    EXPECT_TRUE(same) << c.size;
    EXPECT_EQ(memdecode::ReadSizes(), c.reads) << c.size;
  }
}

TEST(BitInput, PeekRefillsKeepTheUnreadBytes) {
  // A peek that runs out keeps the partly read bytes in front and fills behind them.
  Bytes input = RandomBytes(InputBufferSize + 10, 11);
  uint32_t peeked = 0;
  int code = WithInput(input, [&] {
    Consume(8 * InputBufferSize - 12);
    peeked = PeekBits(16);
    SkipBits(16);
    EXPECT_EQ(GetBits(16), BitsOf(input, 8 * InputBufferSize + 4, 16));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(peeked, BitsOf(input, 8 * InputBufferSize - 12, 16));
  EXPECT_EQ(memdecode::ReadSizes(), (std::vector<int>{InputBufferSize, 10}));
}

// ---- output window ---------------------------------------------------------------------

struct WindowRun {
  int code;
  Bytes output;
  std::vector<int> writes;
};

// `body` with an empty input and an output window of `declared` bytes, not strict at its end.
WindowRun WithWindow(int declared, const std::function<void()>& body) {
  static const bool tables = (BuildCrcTable(), true);
  (void)tables;
  WindowRun run;
  memdecode::Open(nullptr, 0, &run.output);
  memdecode::LogSizes();
  run.code = memdecode::CatchUnwind([&] {
    BeginInput(0);
    CrcReset();
    BeginOutput(declared, OutputEndsByStream);
    body();
  });
  run.writes = memdecode::WriteSizes();
  return run;
}

TEST(OutputWindow, SegmentsAreWrittenWholeAsTheyFill) {
  Bytes data = RandomBytes(2 * WindowSize + 1, 3);
  struct {
    int size;
    std::vector<int> writes;
  } cases[] = {
      {1, {1}},
      {WindowSize, {WindowSize}},
      {WindowSize + 1, {WindowSize, 1}},
      {2 * WindowSize + 1, {WindowSize, WindowSize, 1}},
  };
  for (const auto& c : cases) {
    WindowRun run = WithWindow(c.size, [&] {
      // In uneven pieces, so that segment ends fall inside them.
      for (int at = 0; at < c.size;) {
        int n = std::min(c.size - at, 1000 + at % 777);
        PutBytes(data.data() + at, n);
        at += n;
      }
    });
    EXPECT_EQ(run.code, 0) << c.size;
    EXPECT_EQ(run.writes, c.writes) << c.size;
    EXPECT_EQ(run.output, Bytes(data.begin(), data.begin() + c.size)) << c.size;
  }
}

TEST(OutputWindow, OneByteMoreThanDeclaredIsDamage) {
  for (int declared : {10, WindowSize, WindowSize + 1}) {
    Bytes data = RandomBytes((size_t)declared + 1, 5);
    WindowRun run = WithWindow(declared, [&] { PutBytes(data.data(), declared + 1); });
    EXPECT_EQ(run.code, UnwindCorrupt) << declared;
    // What was declared has been written; the byte beyond it never is.
    EXPECT_EQ(run.output, Bytes(data.begin(), data.begin() + declared)) << declared;
    WindowRun single = WithWindow(declared, [&] {
      for (int i = 0; i <= declared; i++) PutByte(data[(size_t)i]);
    });
    EXPECT_EQ(single.code, UnwindCorrupt) << declared;
    EXPECT_EQ(single.output.size(), (size_t)declared);
  }
}

// LZ77 one byte at a time: what every match must come to.
void ReferenceMatch(Bytes& out, int distance, int length) {
  for (int i = 0; i < length; i++) out.push_back(out[out.size() - (size_t)distance]);
}

TEST(OutputWindow, MatchesCopyAsOneByteAtATime) {
  struct Case {
    const char* name;
    int before;    // bytes put before the match
    int distance;
    int length;
  } cases[] = {
      {"distance 1", 1, 1, 300},
      {"distance 1 over a segment end", WindowSize - 5, 1, 258},
      {"distance 32,768", WindowSize, WindowSize, 258},
      {"distance 32,768 within the first segment's end", WindowSize + 100, WindowSize, 258},
      {"source across the ring's end", WindowSize + 5, 20, 30},
      {"source across the ring's end, far", WindowSize + 3, 32000, 258},
      {"overlapping by two", 7, 2, 200},
  };
  for (const Case& c : cases) {
    Bytes data = RandomBytes((size_t)c.before, (unsigned)c.before);
    Bytes expected = data;
    ReferenceMatch(expected, c.distance, c.length);
    WindowRun run = WithWindow((int)expected.size(), [&] {
      PutBytes(data.data(), c.before);
      CopyMatch(c.distance, c.length);
    });
    EXPECT_EQ(run.code, 0) << c.name;
    EXPECT_EQ(run.output.size(), expected.size()) << c.name;
    EXPECT_TRUE(run.output == expected) << c.name;
  }
}

// ---- the fast loop against the simple loop ---------------------------------------------

struct InflateRun {
  int code;
  uint32_t crc;
  Bytes output;
  std::vector<int> reads, writes;
  bool operator==(const InflateRun&) const = default;
};

InflateRun RunInflate(const Bytes& stream, uint32_t declared, bool fast) {
  InflateRun run;
  fastLoopsOn = fast;
  // The same ring for both runs: a match from distance 0 reads what the ring holds.
  std::memset(window.windowBytes, 0, sizeof window.windowBytes);
  DecodeJob job = {MethodDeflated, 0, (uint32_t)stream.size(), declared};
  memdecode::Open(stream.data(), stream.size(), &run.output);
  memdecode::LogSizes();
  run.code = memdecode::CatchUnwind([&] { DecodeMethod(&job); });
  fastLoopsOn = true;
  run.crc = CrcResult();
  run.reads = memdecode::ReadSizes();
  run.writes = memdecode::WriteSizes();
  return run;
}

TEST(InflateFastLoop, DoesWhatTheSimpleLoopDoesOnDamagedStreams) {
  static const bool tables = (BuildCrcTable(), true);
  (void)tables;
  std::mt19937 random(2026);
  // Text with long and short matches, and noise that makes literals and long codes.
  std::string text;
  while (text.size() < 100000) {
    text += "Das Archiv ist beschaedigt. Soll das Entpacken ganz abgebrochen werden? ";
    for (int i = 0; i < 40; i++) text += (char)('a' + random() % 26);
  }
  Bytes data(text.begin(), text.end());
  int compared = 0, stopped = 0;
  for (int level : {1, 6, 9}) {
    Bytes stream = decodetest::RawDeflate(data, level);
    for (int trial = 0; trial < 150; trial++) {
      Bytes damaged = stream;
      int flips = 1 + trial % 3;
      for (int f = 0; f < flips; f++) damaged[random() % damaged.size()] ^= (uint8_t)(1u << (random() % 8));
      if (trial % 5 == 4) damaged.resize(random() % damaged.size());
      uint32_t declared = trial % 7 == 3 ? (uint32_t)(data.size() / 2) : (uint32_t)data.size();
      InflateRun fast = RunInflate(damaged, declared, true);
      InflateRun simple = RunInflate(damaged, declared, false);
      EXPECT_EQ(fast.code, simple.code) << "level " << level << ", trial " << trial;
      EXPECT_TRUE(fast == simple) << "level " << level << ", trial " << trial;
      compared++;
      stopped += fast.code != UnwindDone;
    }
  }
  EXPECT_EQ(compared, 450);
  EXPECT_GT(stopped, 200);  // most damage is noticed: the comparison covers those ends too
}

// ---- how far back a match may reach ----------------------------------------------------

// zlib's raw inflate of `stream` with `dictionary` as the history before it (none when
// empty): the output, and zlib's complaint when it does not reach the stream's end.
struct ZlibRun {
  Bytes output;
  std::string complaint;
};
ZlibRun ZlibInflate(const Bytes& stream, const Bytes& dictionary, size_t limit) {
  ZlibRun r;
  z_stream z{};
  inflateInit2(&z, -15);
  if (!dictionary.empty()) inflateSetDictionary(&z, dictionary.data(), (uInt)dictionary.size());
  r.output.resize(limit + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = (uInt)stream.size();
  z.next_out = r.output.data();
  z.avail_out = (uInt)r.output.size();
  int status = inflate(&z, Z_FINISH);
  r.output.resize(z.total_out);
  if (status != Z_STREAM_END) r.complaint = z.msg ? z.msg : "status " + std::to_string(status);
  inflateEnd(&z);
  return r;
}

// A match may copy from the entry's own output only, never from before its first byte,
// where the ring holds the previous entry's bytes: distance = bytes produced is the
// farthest, one more is damage, in the fast loop (sizes up to 32,509, where its segment
// room ends) and in the simple loop alike; from 32,768 on every distance is in reach. Each
// stream is a run of noise, one match of 258 bytes and more noise for the fast loop to
// read ahead, hand-built in a fixed block or made by zlib, whose matches reach into a
// preset dictionary (zlib reaches no further than 32,506 bytes back). zlib's own inflate
// confirms every stream: what it refuses as too far back, ours refuses too; and zlib's
// stream of a refused row decodes with just the dictionary's last byte before it, so its
// match reaches exactly one byte before the first.
TEST(InflateMatchReach, NoFurtherBackThanTheEntrysFirstByte) {
  static const bool tables = (BuildCrcTable(), true);
  (void)tables;
  struct Case {
    bool zlibMade;
    int produced;  // bytes before the match
    int distance;
  };
  std::vector<Case> cases;
  for (int n : {0, 1, 258, 1000, 20000}) {
    cases.push_back({true, n, n + 1});
    if (n > 0) cases.push_back({true, n, n});
  }
  for (int n : {0, 1, 258, 20000, 32509, 32510, 32767, 32768, 40000}) {
    if (n + 1 <= WindowSize) cases.push_back({false, n, n + 1});
    if (n > 0) cases.push_back({false, n, std::min(n, WindowSize)});
  }
  // zlib finds a match that starts at the dictionary's last byte only with a byte before it.
  const Bytes dictionary = {0x3C, 0xA5}, lastByte = {0xA5};
  const Bytes tail = RandomBytes(3000, 99);
  for (const Case& c : cases) {
    const bool refused = c.distance > c.produced;
    std::string name = std::string(c.zlibMade ? "zlib" : "fixed block") + ", " + std::to_string(c.produced) +
                       " bytes, distance " + std::to_string(c.distance);
    SCOPED_TRACE(name);
    Bytes noise = RandomBytes((size_t)c.produced, (unsigned)c.produced + 1);
    // The history the match reads: for a refused one the byte before the entry, too.
    Bytes expected = refused ? lastByte : Bytes{};
    expected.insert(expected.end(), noise.begin(), noise.end());
    ReferenceMatch(expected, c.distance, 258);
    expected.insert(expected.end(), tail.begin(), tail.end());
    if (refused) expected.erase(expected.begin());
    Bytes stream;
    if (c.zlibMade) {
      stream = decodetest::RawDeflate(expected, 9, 9, Z_DEFAULT_STRATEGY, refused ? dictionary : Bytes{});
    } else {
      DeflateBits o;
      FixedHeader(o, 1);
      for (uint8_t b : noise) FixedSymbol(o, b);
      FixedMatch(o, 258, c.distance);
      for (uint8_t b : tail) FixedSymbol(o, b);
      FixedSymbol(o, 256);
      stream = o.Bytes();
    }
    ZlibRun zlib = ZlibInflate(stream, {}, expected.size());
    if (refused) {
      ASSERT_EQ(zlib.complaint, "invalid distance too far back");
      if (c.zlibMade) {
        ASSERT_TRUE(ZlibInflate(stream, lastByte, expected.size()).output == expected);
      }
    } else {
      ASSERT_EQ(zlib.complaint, "");
      ASSERT_TRUE(zlib.output == expected);
    }
    for (bool fast : {true, false}) {
      InflateRun run = RunInflate(stream, (uint32_t)expected.size(), fast);
      EXPECT_EQ(run.code, refused ? UnwindCorrupt : UnwindDone) << (fast ? "fast" : "simple");
      if (!refused) {
        EXPECT_TRUE(run.output == expected) << (fast ? "fast" : "simple");
      }
    }
  }
}

TEST(InflateFastLoop, WordWidthIsTheOneThisBuildAsksFor) {
#ifdef KORVALIN_BIT_WORD_32
  EXPECT_EQ(sizeof(BitWord), 4u);
#else
  EXPECT_EQ(sizeof(BitWord), sizeof(void*));
#endif
}

}  // namespace
