// A raw deflate stream from zlib, as ZIP's method 8 stores it: data we did not encode ourselves.
// With a `dictionary`, zlib takes it for the history before the input, so its matches may
// reach before the stream's first byte.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace decodetest {

inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& input, int level = 9, int memLevel = 9,
                                       int strategy = Z_DEFAULT_STRATEGY,
                                       const std::vector<uint8_t>& dictionary = {}) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy);
  if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), (uInt)dictionary.size());
  std::vector<uint8_t> out(deflateBound(&z, (uLong)input.size()) + 16);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = (uInt)input.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace decodetest
