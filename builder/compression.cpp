// Deflate through libdeflate or zopfli, the legacy methods through our own encoders, and the
// fallback to storing.
#include "builder/compression.h"

#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <stdexcept>

#include "builder/encoders.h"

namespace compression {

namespace {

std::vector<uint8_t> Libdeflate(const std::vector<uint8_t>& content, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (!compressor) throw std::bad_alloc();
  // The bound is the largest size this input can take, so the call below cannot run out of room,
  // for which it would return 0; the vector is then cut to the real length.
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, content.size()));
  size_t n = libdeflate_deflate_compress(compressor, content.data(), content.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  out.resize(n);
  return out;
}

std::vector<uint8_t> Zopfli(const std::vector<uint8_t>& content) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  // Null and 0 mark an empty buffer: ZopfliCompress appends to what these two describe and
  // allocates the memory, which is freed here once copied.
  unsigned char* out = nullptr;
  size_t size = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_DEFLATE, content.data(), content.size(), &out, &size);
  std::vector<uint8_t> result(out, out + size);
  std::free(out);
  return result;
}

// Bits 1 and 2 of a deflated entry tell readers how hard the writer tried.
uint16_t DeflateFlags(const Choice& choice) {
  // Zopfli counts as maximum whatever the level says. Levels 3 to 8 fall through to 0.
  if (choice.zopfli || choice.level >= 9) return 2;  // maximum
  if (choice.level == 1) return 6;                    // super fast
  if (choice.level == 2) return 4;                    // fast
  return 0;                                           // normal
}

}  // namespace

const std::vector<std::pair<std::string, Method>>& MethodNames() {
  static const std::vector<std::pair<std::string, Method>> names = {
      {"store", Method::Store},     {"deflate", Method::Deflate}, {"shrink", Method::Shrink},
      {"reduce1", Method::Reduce1}, {"reduce2", Method::Reduce2}, {"reduce3", Method::Reduce3},
      {"reduce4", Method::Reduce4}, {"implode", Method::Implode}};
  return names;
}

Result Compress(const std::vector<uint8_t>& content, const Choice& choice) {
  Result result;
  // The defaults of Result already say method 0 and stored, with no data.
  if (content.empty() || choice.method == Method::Store) return result;
  switch (choice.method) {
    case Method::Deflate: {
      result.method = 8;
      result.versionNeeded = FormatVersionDeflate;
      result.flags = DeflateFlags(choice);
      // Runs even when zopfli is chosen, then at level 12, so that the smaller result can be kept;
      // on a tie this one stays.
      result.data = Libdeflate(content, choice.zopfli ? 12 : choice.level);
      if (choice.zopfli) {
        std::vector<uint8_t> smallest = Zopfli(content);
        if (smallest.size() < result.data.size()) result.data = std::move(smallest);
      }
      break;
    }
    case Method::Shrink:
      result.method = 1;
      result.data = encoders::Shrink(content);
      break;
    case Method::Reduce1:
    case Method::Reduce2:
    case Method::Reduce3:
    case Method::Reduce4: {
      // Needs Reduce1 to Reduce4 to stay consecutive in Method: Reduce3 gives factor 3 and the
      // entry's method 4.
      int factor = 1 + (int)choice.method - (int)Method::Reduce1;
      result.method = (uint16_t)(1 + factor);
      result.data = encoders::Reduce(content, factor);
      break;
    }
    case Method::Implode: {
      encoders::Imploded imploded = encoders::ImplodeSmallest(content);
      result.method = 6;
      result.flags = imploded.flags;
      result.data = std::move(imploded.data);
      break;
    }
    case Method::Store:
      break;
  }
  // A fresh Result drops the method, flags and version set above, which must not describe stored
  // bytes. Equal size counts as no gain: 100 bytes that compress to 100 are stored.
  if (result.data.size() >= content.size()) return Result{};
  result.stored = false;
  return result;
}

}  // namespace compression
