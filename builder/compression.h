// Choosing and running the compression of one file's content.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "extract/scan/records.h"

namespace compression {

enum class Method { Store, Deflate, Shrink, Reduce1, Reduce2, Reduce3, Reduce4, Implode };

struct Choice {
  Method method = Method::Deflate;
  int level = 9;        // libdeflate's 1 to 12
  bool zopfli = false;  // deflate with zopfli, keeping libdeflate's level 12 where it is smaller
};

// The --method names, in the order --help lists them.
const std::vector<std::pair<std::string, Method>>& MethodNames();

struct Result {
  uint16_t method = 0;         // as stored in the entry
  uint16_t flags = 0;          // general purpose bits the method sets (deflate level, implode variant)
  uint16_t versionNeeded = FormatVersionBase;
  std::vector<uint8_t> data;   // empty and method 0 for content that did not get smaller
  bool stored = true;
};

// Compresses `content` as chosen; content the method does not make smaller is stored (the
// result then carries no data of its own: the caller stores `content` itself).
Result Compress(const std::vector<uint8_t>& content, const Choice& choice);

}  // namespace compression
