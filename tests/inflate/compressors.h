// Raw deflate streams from compressors we did not write: zlib, libdeflate and zopfli.
#pragma once
#include <libdeflate.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace compressors {

using Bytes = std::vector<uint8_t>;

inline Bytes Zlib(const Bytes& in, int level, int strategy) {
  z_stream z{};
  // Window bits of -15 select raw deflate with a 32 KB window, with no zlib header or checksum.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // The bound depends on the level and strategy set above; with this much room a single Z_FINISH
  // call can end the stream.
  Bytes out(deflateBound(&z, (uLong)in.size()) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int rc = deflate(&z, Z_FINISH);
  // Freed before rc is checked, so the throw below does not leak the state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

inline Bytes Libdeflate(const Bytes& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) throw std::runtime_error("libdeflate level " + std::to_string(level));
  Bytes out(libdeflate_deflate_compress_bound(c, in.size()) + 16);
  size_t n = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  // Zero means the output did not fit; even empty input compresses to at least one byte.
  if (n == 0) throw std::runtime_error("libdeflate_deflate_compress");
  out.resize(n);
  return out;
}

inline Bytes Zopfli(const Bytes& in, int iterations) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  // Zopfli appends to this buffer and reallocates it, so it starts null with size 0 and is
  // released with free.
  unsigned char* data = nullptr;
  size_t size = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_DEFLATE, in.data(), in.size(), &data, &size);
  Bytes out(data, data + size);
  std::free(data);
  return out;
}

// zlib's raw inflate as the reference decoder; false when it finds the stream damaged.
inline bool ZlibInflate(const Bytes& in, size_t expectedSize, Bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  // The spare byte exposes overlong output: with expectedSize 10, an 11-byte result still returns
  // true, so callers must compare sizes, while 12 bytes return false.
  out.assign(expectedSize + 1, 0);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int rc = inflate(&z, Z_FINISH);
  // Trimmed on failure too, leaving what was decoded before the damage.
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace compressors
