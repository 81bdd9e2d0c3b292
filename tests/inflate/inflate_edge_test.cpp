// Hand-built deflate streams for the corners of the format and of the entry's end, on the
// bare Inflate in memory (what the entry writer makes of such ends: inflate_entry_test.cpp).
// In the drawings, header fields are written as the values they hold and codes as their
// bits in stream order (first bit left).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/unwind.h"
#include "tests/inflate/deflate_bits.h"
#include "tests/support/decode_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Lengths of a few symbols, the rest 0.
std::vector<int> Lengths(int count, std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> l((size_t)count, 0);
  for (auto [symbol, length] : set) l[(size_t)symbol] = length;
  return l;
}

struct EdgeCase {
  const char* name;
  std::function<Bytes()> stream;
  int declaredSize;
  int expectCode;
  Bytes expectOutput;  // when the entry completes: its size is the declared one, and its
                       // bytes these unless none are given
};

void RunCases(const std::vector<EdgeCase>& cases) {
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = c.stream();
    DecodeJob job = {MethodDeflated, 0, (uint32_t)stream.size(), (uint32_t)c.declaredSize};
    decodetest::RawOutcome out = decodetest::RunDecoder(stream, job, Inflate);
    EXPECT_EQ(out.code, c.expectCode);
    if (c.expectCode == UnwindDone) {
      EXPECT_EQ(out.output.size(), (size_t)c.declaredSize);
      if (!c.expectOutput.empty()) {
        EXPECT_EQ(out.output, c.expectOutput);
      }
    }
  }
}

TEST(InflateEdges, EndOfEntry) {
  // 1 01 | 0000000 (end of block) | 6 fill bits: 10 bits in 2 bytes.
  auto emptyFixed = [](uint32_t fill, bool spareByte) {
    return [=] {
      DeflateBits out;
      FixedHeader(out, 1);
      FixedSymbol(out, 256);
      out.Bits(fill, 6);
      if (spareByte) out.Byte(0);
      return out.Bytes();
    };
  };
  // 1 01 | 01110001 ('A') | 0000000 | fill
  auto fixedA = [] {
    DeflateBits out;
    FixedHeader(out, 1);
    FixedText(out, "A");
    FixedSymbol(out, 256);
    return out.Bytes();
  };
  // 0 01 | 'A' 'B' | 0000000 || then the final block given
  auto abThen = [](std::function<void(DeflateBits&)> last) {
    return [=] {
      DeflateBits out;
      FixedHeader(out, 0);
      FixedText(out, "AB");
      FixedSymbol(out, 256);
      last(out);
      return out.Bytes();
    };
  };
  RunCases({
      {"empty fixed block, 2 bytes", emptyFixed(0, false), 0, UnwindDone, {}},
      {"fill bits set", emptyFixed(0x3F, false), 0, UnwindDone, {}},
      {"a whole spare byte", emptyFixed(0, true), 0, UnwindCorrupt, {}},
      // 1 00 | fill | LEN 0000 | NLEN FFFF ends on a byte border; then 8 spare bits
      {"a spare byte after a byte-aligned end",
       [] { DeflateBits o; StoredBlock(o, 1, {}); o.Byte(0); return o.Bytes(); }, 0, UnwindCorrupt, {}},
      {"declared size exact", fixedA, 1, UnwindDone, Text("A")},
      {"one byte less than declared", fixedA, 2, UnwindCorrupt, {}},
      {"one byte more than declared", fixedA, 0, UnwindCorrupt, {}},
      // ... | 1 00 | fill | 0000 FFFF: an empty final stored block after the size is reached
      {"size reached, then empty stored block", abThen([](DeflateBits& o) { StoredBlock(o, 1, {}); }), 2,
       UnwindDone, Text("AB")},
      // ... | 1 01 | 0000000
      {"size reached, then empty fixed block",
       abThen([](DeflateBits& o) { FixedHeader(o, 1); FixedSymbol(o, 256); }), 2, UnwindDone, Text("AB")},
      // ... | 1 01 | 'C' | 0000000
      {"size reached, then one more literal",
       abThen([](DeflateBits& o) { FixedHeader(o, 1); FixedText(o, "C"); FixedSymbol(o, 256); }), 2,
       UnwindCorrupt, {}},
      // 0 01 | 0000000 || and the input ends: no final block
      {"no final block", [] { DeflateBits o; FixedHeader(o, 0); FixedSymbol(o, 256); return o.Bytes(); }, 0,
       UnwindCorrupt, {}},
      // 1 11: block type 3
      {"block type 3", [] { DeflateBits o; o.Bits(1, 1).Bits(3, 2); return o.Bytes(); }, 0, UnwindCorrupt, {}},
  });
}

TEST(InflateEdges, StoredBlocks) {
  Bytes data = Text("stored bytes");
  RunCases({
      // 1 00 | fill | LEN 0000 | NLEN FFFF
      {"LEN 0", [] { DeflateBits o; StoredBlock(o, 1, {}); return o.Bytes(); }, 0, UnwindDone, {}},
      // 1 00 | fill | LEN 0000 | NLEN FFFE
      {"NLEN not the complement", [] { DeflateBits o; StoredBlock(o, 1, {}, 0xFFFE); return o.Bytes(); }, 0,
       UnwindCorrupt, {}},
      // 0 01 | 'A' (8 bits, leaves 3 bits in the byte) || 1 00 | fill | LEN | NLEN | bytes
      {"stored after a partial byte",
       [=] {
         DeflateBits o;
         FixedHeader(o, 0);
         FixedText(o, "A");
         FixedSymbol(o, 256);
         StoredBlock(o, 1, data);
         return o.Bytes();
       },
       (int)data.size() + 1, UnwindDone, [&] { Bytes b = Text("A"); b.insert(b.end(), data.begin(), data.end()); return b; }()},
      // 1 00 | fill | LEN 000C | NLEN FFF3 | 11 bytes: the data ends early
      {"stored data cut short",
       [=] {
         DeflateBits o;
         StoredBlock(o, 1, data);
         Bytes b = o.Bytes();
         return Bytes(b.begin(), b.begin() + 16);
       },
       (int)data.size(), UnwindCorrupt, {}},
  });
}

// A dynamic block with 288 literal/length and 32 distance codes; `data` writes the coded
// symbols with the two codes.
Bytes FullDynamic(std::function<void(DeflateBits&, const PrefixCode&, const PrefixCode&)> data) {
  std::vector<int> lit(288), dist(32, 5);
  for (int s = 0; s < 288; s++) lit[s] = s < 224 ? 8 : 9;  // 224 / 256 + 64 / 512 = 1
  std::vector<int> all = lit;
  all.insert(all.end(), dist.begin(), dist.end());
  DeflateBits o;
  o.Bits(1, 1).Bits(2, 2);
  DynamicHeader(o, 288, 32, AllCodeLengthLengths(), Plain(all));
  PrefixCode litCode(lit), distCode(dist);
  data(o, litCode, distCode);
  return o.Bytes();
}

TEST(InflateEdges, DynamicHeaders) {
  // 'H' 'i' | 257 (length 3) dist 0 (distance 1) | 256
  auto hiii = [](int lengthSymbol, int distSymbol) {
    return [=] {
      return FullDynamic([=](DeflateBits& o, const PrefixCode& lit, const PrefixCode& dist) {
        lit.Put(o, 'H');
        lit.Put(o, 'i');
        lit.Put(o, lengthSymbol);
        dist.Put(o, distSymbol);
        lit.Put(o, 256);
      });
    };
  };
  // nl 258: 'A' = 1 bit, 256 and 257 = 2 bits; nd 2: distance 0 none, distance 1 = 1 bit.
  // 18(54): 65 zeros | 1 | 18(127) 18(41): 190 zeros | 2 2 | 18(18): 29 zeros, 28 of them
  // literal/length symbols 258..285 and the first distance | 1
  // Data: 'A' 'A' | 257 (length 3) with distance code 0 (distance 2) | 256   -> AAAAA
  auto crossing = [](int lastRun, uint32_t distanceBit) {
    return [=] {
      DeflateBits o;
      o.Bits(1, 1).Bits(2, 2);
      DynamicHeader(o, 286, 2, AllCodeLengthLengths(),
                    {{18, 54}, {1}, {18, 127}, {18, 41}, {2}, {2}, {18, lastRun}, {1}});
      PrefixCode lit(Lengths(286, {{'A', 1}, {256, 2}, {257, 2}}));
      lit.Put(o, 'A');
      lit.Put(o, 'A');
      lit.Put(o, 257);
      o.Code(distanceBit, 1);
      lit.Put(o, 256);
      return o.Bytes();
    };
  };
  // 16(x) first: 3 + x zeros | 18 runs up to 'A' | 1 | zeros to 255 | 1 (256) | 1 (distance)
  // Data: 'A' 'A' | 256
  auto repeatFirst = [](int extra) {
    return [=] {
      int zeros = 3 + extra;
      int toA = 65 - zeros;  // 59 to 62 zeros more before 'A'
      DeflateBits o;
      o.Bits(1, 1).Bits(2, 2);
      DynamicHeader(o, 257, 1, AllCodeLengthLengths(),
                    {{16, extra}, {18, toA - 11}, {1}, {18, 127}, {18, 41}, {1}, {1}});
      PrefixCode lit(Lengths(257, {{'A', 1}, {256, 1}}));
      lit.Put(o, 'A');
      lit.Put(o, 'A');
      lit.Put(o, 256);
      return o.Bytes();
    };
  };
  RunCases({
      {"nl 288, nd 32", hiii(257, 0), 5, UnwindDone, Text("Hiiii")},
      {"length symbol 286", hiii(286, 0), 5, UnwindCorrupt, {}},
      {"length symbol 287", hiii(287, 0), 5, UnwindCorrupt, {}},
      {"distance symbol 30", hiii(257, 30), 5, UnwindCorrupt, {}},
      {"distance symbol 31", hiii(257, 31), 5, UnwindCorrupt, {}},
      {"16 first, 3 zeros", repeatFirst(0), 2, UnwindDone, Text("AA")},
      {"16 first, 6 zeros", repeatFirst(3), 2, UnwindDone, Text("AA")},
      {"repeat across the border, one 1-bit distance code", crossing(18, 0), 5, UnwindDone, Text("AAAAA")},
      {"a 1 bit where the only distance code is 0", crossing(18, 1), 5, UnwindCorrupt, {}},
      // 18(20): 31 zeros from symbol 258 on would pass the 288th length
      {"repeat past the last distance length", crossing(20, 0), 5, UnwindCorrupt, {}},
  });
}

TEST(InflateEdges, DegenerateCodes) {
  // nl 257 with 256 the only code (1 bit); nd 1 with no code.
  // 18(127) 18(107): 256 zeros | 1 | 0    Data: 0 (end of block) | fill
  auto onlyEnd = [](uint32_t dataBit) {
    return [=] {
      DeflateBits o;
      o.Bits(1, 1).Bits(2, 2);
      DynamicHeader(o, 257, 1, AllCodeLengthLengths(), {{18, 127}, {18, 107}, {1}, {0}});
      o.Code(dataBit, 1);
      return o.Bytes();
    };
  };
  // nl 258: 'A' 1 bit, 256 and 257 2 bits; nd 1 without code.
  // 18(54) | 1 | 18(127) 18(41) | 2 2 | 0      Data as given.
  auto noDistances = [](std::function<void(DeflateBits&, const PrefixCode&)> data) {
    return [=] {
      DeflateBits o;
      o.Bits(1, 1).Bits(2, 2);
      DynamicHeader(o, 258, 1, AllCodeLengthLengths(), {{18, 54}, {1}, {18, 127}, {18, 41}, {2}, {2}, {0}});
      PrefixCode lit(Lengths(258, {{'A', 1}, {256, 2}, {257, 2}}));
      data(o, lit);
      return o.Bytes();
    };
  };
  // Every length 0: 18(127) 18(108) 0 | and a long tail of data bits that nothing reads.
  auto allZero = [](bool noCodeLengthCodes) {
    return [=] {
      DeflateBits o;
      o.Bits(1, 1).Bits(2, 2);
      if (noCodeLengthCodes) {
        // HLIT 0 HDIST 0 HCLEN 0 | four code-length code lengths of 0
        o.Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(0, 12);
      } else {
        DynamicHeader(o, 257, 1, AllCodeLengthLengths(), {{18, 127}, {18, 108}, {0}});
      }
      for (int i = 0; i < 64; i++) o.Byte(0x5A);
      return o.Bytes();
    };
  };
  // No literal/length code, one 1-bit distance code: 18(127) 18(108) | 1
  auto noLiterals = [] {
    DeflateBits o;
    o.Bits(1, 1).Bits(2, 2);
    DynamicHeader(o, 257, 1, AllCodeLengthLengths(), {{18, 127}, {18, 108}, {1}});
    for (int i = 0; i < 64; i++) o.Byte(0);
    return o.Bytes();
  };
  // Code-length code with three 1-bit codes: 4 lengths in header order 16 17 18 0 = 1 1 1 0
  auto overSubscribedHeader = [] {
    DeflateBits o;
    o.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    o.Bits(1, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3);
    for (int i = 0; i < 8; i++) o.Byte(0);
    return o.Bytes();
  };
  // 'A' and 256 with 2 bits each: an incomplete literal/length set
  auto incompleteLiterals = [] {
    DeflateBits o;
    o.Bits(1, 1).Bits(2, 2);
    DynamicHeader(o, 257, 1, AllCodeLengthLengths(), {{18, 54}, {2}, {18, 127}, {18, 41}, {2}, {0}});
    o.Code(0, 2).Code(1, 2);
    return o.Bytes();
  };
  RunCases({
      {"end of block the only code", onlyEnd(0), 0, UnwindDone, {}},
      {"its filler code", onlyEnd(1), 0, UnwindCorrupt, {}},
      // Data: 0 0 ('A' 'A') | 10 (256)
      {"no distance codes, literals only",
       noDistances([](DeflateBits& o, const PrefixCode& lit) { lit.Put(o, 'A'); lit.Put(o, 'A'); lit.Put(o, 256); }),
       2, UnwindDone, Text("AA")},
      // Data: 0 ('A') | 11 (257, length 3; the empty distance table gives distance 0) | 10
      // The three bytes come from whatever the ring held, so only the ending is checked.
      {"no distance codes, a match",
       noDistances([](DeflateBits& o, const PrefixCode& lit) { lit.Put(o, 'A'); lit.Put(o, 257); lit.Put(o, 256); }),
       4, UnwindDone, {}},
      {"every length 0", allZero(false), 0, UnwindCorrupt, {}},
      {"every code-length code length 0", allZero(true), 0, UnwindCorrupt, {}},
      {"no literal/length code", noLiterals, 0, UnwindCorrupt, {}},
      {"over-subscribed code-length code", overSubscribedHeader, 0, UnwindCorrupt, {}},
      {"incomplete literal/length set", incompleteLiterals, 1, UnwindCorrupt, {}},
  });
}

// The fixed-code tables stay in the arena from one fixed block to the next, across entries
// too, and are built again once anything else has used the arena: a dynamic block's tables,
// or Unshrink's dictionary in the same memory. One process, entries one after the other.
TEST(InflateEdges, FixedTablesAfterOtherTables) {
  auto fixed = [](int final, const std::string& text) {
    return [=](DeflateBits& o) {
      FixedHeader(o, final);
      FixedText(o, text);
      FixedMatch(o, 6, (int)text.size());  // the text's first six bytes again
      FixedSymbol(o, 256);
    };
  };
  auto dynamic = [](int final) {
    return [=](DeflateBits& o) {
      std::vector<int> lit(288), dist(32, 5);
      for (int s = 0; s < 288; s++) lit[s] = s < 224 ? 8 : 9;
      std::vector<int> all = lit;
      all.insert(all.end(), dist.begin(), dist.end());
      o.Bits((uint32_t)final, 1).Bits(2, 2);
      DynamicHeader(o, 288, 32, AllCodeLengthLengths(), Plain(all));
      PrefixCode litCode(lit), distCode(dist);
      for (char c : std::string("Hi")) litCode.Put(o, c);
      litCode.Put(o, 256);
    };
  };
  auto entry = [](std::initializer_list<std::function<void(DeflateBits&)>> blocks) {
    DeflateBits o;
    for (const auto& b : blocks) b(o);
    return o.Bytes();
  };
  struct Step {
    const char* name;
    Bytes stream;
    void (*decoder)(const DecodeJob*);
    int method;
    std::string expect;
  };
  DeflateBits shrunk;  // "ABC" as three 9-bit codes
  for (char c : std::string("ABC")) shrunk.Bits((uint32_t)c, 9);
  const std::vector<Step> steps = {
      {"fixed", entry({fixed(1, "Kleine Datei. ")}), Inflate, MethodDeflated, "Kleine Datei. Kleine"},
      {"fixed again", entry({fixed(1, "Zweite Datei. ")}), Inflate, MethodDeflated, "Zweite Datei. Zweite"},
      {"dynamic", entry({dynamic(1)}), Inflate, MethodDeflated, "Hi"},
      {"fixed after dynamic", entry({fixed(1, "Dritte Datei. ")}), Inflate, MethodDeflated, "Dritte Datei. Dritte"},
      {"unshrink", shrunk.Bytes(), Unshrink, 1, "ABC"},
      {"fixed after unshrink", entry({fixed(1, "Vierte Datei. ")}), Inflate, MethodDeflated, "Vierte Datei. Vierte"},
      {"fixed, dynamic, fixed in one entry", entry({fixed(0, "eins. "), dynamic(0), fixed(1, "drei. ")}), Inflate,
       MethodDeflated, "eins. eins. Hidrei. drei. "},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    DecodeJob job = {step.method, 0, (uint32_t)step.stream.size(), (uint32_t)step.expect.size()};
    decodetest::RawOutcome out = decodetest::RunDecoder(step.stream, job, step.decoder);
    EXPECT_EQ(out.code, UnwindDone);
    EXPECT_EQ(out.output, Text(step.expect));
  }
}

}  // namespace
