// What an input declares, found by scanning it byte by byte rather than by walking it: every
// central record the extractor could possibly read lies at one of the central signatures
// found here, so these figures bound what any run on the input may produce.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

namespace fuzz {

struct Declared {
  // (uncompressed size, crc-32) of every central record whose entry could be written: a
  // method the extractor decodes, not encrypted, a size below 2 GiB.
  std::set<std::pair<uint32_t, uint32_t>> writable;
  uint64_t centralRecords = 0;     // central signatures with a whole record behind them
  uint64_t declaredOutput = 0;     // sum of their uncompressed sizes below 2 GiB
  uint64_t signatureBytes = 0;     // "PK" pairs: every scan and resynchronisation stops at one
};

Declared ScanDeclared(const uint8_t* data, size_t size);

}  // namespace fuzz
