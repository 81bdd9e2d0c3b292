// Each decoder alone on a fuzzed stream: the output never passes the declared size, a
// complete entry is exactly that size, the output stays within what the stream's bits can
// express, every read takes new compressed data, and a smaller declared size gives a
// prefix of the same bytes. Inflate is also held against zlib. The decoders run bare, on
// their memory seam (tests/support/decode_harness.h): no entry writer, no stand-in.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "decode/window.h"
#include "fuzz/invariant.h"
#include "fuzz/targets.h"
#include "tests/support/decode_harness.h"

namespace fuzz {
namespace {

constexpr uint32_t MaxDeclared = 4u << 20;
constexpr size_t HeaderBytes = 5;

struct Case {
  uint32_t declared;
  uint8_t variant;
  std::vector<uint8_t> stream;
  uint32_t compressed;  // the declared compressed size
};

bool Parse(const uint8_t* data, size_t size, Case& c) {
  if (size < HeaderBytes) return false;
  uint32_t declared = (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) |
                      ((uint32_t)data[3] << 24);
  c.declared = declared % (MaxDeclared + 1);
  c.variant = data[4];
  c.stream.assign(data + HeaderBytes, data + size);
  c.compressed = (uint32_t)c.stream.size();
  // Declared one byte short of the stream, or one byte past the file's end.
  if ((c.variant & 0x80) && c.compressed > 0) c.compressed--;
  if (c.variant & 0x40) c.compressed++;
  return true;
}

// The most output one byte of stream can stand for, with room for the code tables:
// deflate 258 bytes per bit (a 1-bit length code and no distance codes), explode 321 per
// 17 bits, reduce 385 per 8 bits (a DLE sequence of four 2-bit follower codes), shrink one
// string of up to 8,192 bytes per 9-bit code.
uint64_t OutputBound(uint16_t method, size_t streamBytes) {
  uint64_t n = streamBytes + 1;
  switch (method) {
    case 8: return 2064 * n + 1024;
    case 6: return 160 * n + 1024;
    case 1: return 7282 * n + 8192;
    default: return 385 * n + 1024;
  }
}

decodetest::RawOutcome DecodeOnce(const Case& c, uint32_t declared, uint16_t method, uint16_t flags,
                                  void (*decoder)(const DecodeJob*)) {
  // The ring starts as zeros every time: a reference before the first byte then reads the
  // same in every run, not what the previous input left there.
  std::memset(window.windowBytes, 0, sizeof window.windowBytes);
  DecodeJob job = {method, flags, c.compressed, declared};
  return decodetest::RunDecoder(c.stream, job, [&](const DecodeJob* j) {
    memdecode::LogSizes();  // before the first read: BeginInput reads nothing
    decoder(j);
  });
}

decodetest::RawOutcome Decode(const Case& c, uint16_t method, uint16_t flags,
                              void (*decoder)(const DecodeJob*)) {
  decodetest::RawOutcome out = DecodeOnce(c, c.declared, method, flags, decoder);
  std::string what = "method " + std::to_string(method) + ", declared " + std::to_string(c.declared) +
                     ", produced " + std::to_string(out.output.size()) + ", code " + std::to_string(out.code);
  FUZZ_REQUIRE(out.code == UnwindDone || out.code == UnwindCorrupt, what);
  FUZZ_REQUIRE(out.output.size() <= c.declared, what);
  FUZZ_REQUIRE(out.code != UnwindDone || out.output.size() == c.declared, what);
  FUZZ_REQUIRE(out.output.size() <= OutputBound(method, c.stream.size()), what);
  size_t reads = memdecode::ReadSizes().size();
  FUZZ_REQUIRE((uint64_t)reads <= c.compressed / 8190 + 2, what + ", " + std::to_string(reads) + " reads");
  size_t writes = memdecode::WriteSizes().size();
  FUZZ_REQUIRE((uint64_t)writes <= c.declared / 32768 + 1, what + ", " + std::to_string(writes) + " writes");
  // The bytes do not depend on the declared size, which only says where to stop (and so
  // where the window flushes and which path the decoder takes): with about half of it the
  // output is the same, only shorter.
  if (c.declared > 0) {
    decodetest::RawOutcome shorter = DecodeOnce(c, c.declared / 2 + 1, method, flags, decoder);
    size_t common = std::min(shorter.output.size(), out.output.size());
    FUZZ_REQUIRE(common == 0 || std::memcmp(shorter.output.data(), out.output.data(), common) == 0,
                 what + ": with " + std::to_string(c.declared / 2 + 1) + " declared the bytes differ");
  }
  return out;
}

struct ZlibResult {
  int status;               // Z_STREAM_END, or the error
  std::string message;
  std::vector<uint8_t> output;
  size_t unusedInput;       // whole bytes after the stream's end
};

ZlibResult ZlibInflate(const std::vector<uint8_t>& stream, size_t limit) {
  ZlibResult r{Z_OK, "", {}, 0};
  z_stream z{};
  inflateInit2(&z, -15);
  std::vector<uint8_t> out(limit + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = (uInt)stream.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  r.status = inflate(&z, Z_FINISH);
  if (z.msg) r.message = z.msg;
  out.resize(z.total_out);
  r.output = out;
  r.unusedInput = z.avail_in;
  inflateEnd(&z);
  return r;
}

// What our Inflate accepts and zlib does not: a length code in a block without distance
// codes (which copies from distance 0), incomplete distance and code-length sets, 287 and
// 288 literal or 31 and 32 distance lengths that the data does not use, and a leading
// repeat. A reference before the entry's first byte both refuse.
bool ZlibStricter(const std::string& message) {
  static const char* const known[] = {"invalid distance code", "invalid distances set", "invalid code lengths set",
                                      "too many length or distance symbols", "invalid bit length repeat"};
  for (const char* k : known) {
    if (message == k) return true;
  }
  return false;
}

void CompareWithZlib(const Case& c, const decodetest::RawOutcome& ours) {
  if (c.compressed != c.stream.size()) return;
  ZlibResult z = ZlibInflate(c.stream, c.declared);
  bool zlibComplete = z.status == Z_STREAM_END && z.output.size() == c.declared && z.unusedInput == 0;
  std::string what = "declared " + std::to_string(c.declared) + ", ours " + std::to_string(ours.output.size()) +
                     " code " + std::to_string(ours.code) + ", zlib " + std::to_string(z.output.size()) +
                     " status " + std::to_string(z.status) + " " + z.message;
  if (zlibComplete) {
    FUZZ_REQUIRE(ours.code == UnwindDone, what);
    FUZZ_REQUIRE(ours.output == z.output, what);
  }
  if (ours.code == UnwindDone && !zlibComplete) {
    FUZZ_REQUIRE(z.status != Z_STREAM_END && ZlibStricter(z.message), what);
  }
  // Up to where either stops, both produce the same bytes.
  size_t common = ours.output.size() < z.output.size() ? ours.output.size() : z.output.size();
  FUZZ_REQUIRE(common == 0 || std::memcmp(ours.output.data(), z.output.data(), common) == 0, what);
}

}  // namespace

int FuzzInflate(const uint8_t* data, size_t size) {
  Case c;
  if (!Parse(data, size, c)) return 0;
  decodetest::RawOutcome out = Decode(c, 8, 0, Inflate);
  CompareWithZlib(c, out);
  return 0;
}

int FuzzExplode(const uint8_t* data, size_t size) {
  Case c;
  if (!Parse(data, size, c)) return 0;
  Decode(c, 6, c.variant & 6, Explode);
  return 0;
}

int FuzzUnshrink(const uint8_t* data, size_t size) {
  Case c;
  if (!Parse(data, size, c)) return 0;
  Decode(c, 1, 0, Unshrink);
  return 0;
}

int FuzzUnreduce(const uint8_t* data, size_t size) {
  Case c;
  if (!Parse(data, size, c)) return 0;
  Decode(c, (uint16_t)(2 + (c.variant & 3)), 0, Unreduce);
  return 0;
}

}  // namespace fuzz
