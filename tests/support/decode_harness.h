// Runs compressed data through a bare decoder on the decoders' memory seam (decode/memory/):
// no entry writer, no stand-in, no files. For tests of a decoder's own verdicts, of the
// Huffman tables, the bit input or the window; a program that includes this links
// korvalin_decode_memory. What the entry writer makes of a decoder's end (its result, its
// message boxes, injected faults) is tested through tests/support/entry_harness.h instead.
//
//   DecodeJob job = {MethodDeflated, 0, (uint32_t)stream.size(), declaredSize};
//   RawOutcome raw = RunDecoder(stream, job, Inflate);  // the bare unwind code and the output
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "decode/job.h"
#include "decode/memory/memory_stream.h"

namespace decodetest {

struct RawOutcome {
  int code = 0;                     // the unwind code; 0 when `body` returned normally
  std::vector<uint8_t> output;      // every byte written
  uint32_t crc = 0;                 // CrcResult() after the run
};

// BeginInput and CrcReset(), then `body` with `job` under an unwind point, over `compressed`
// in memory (memdecode::Run). Nothing is shown and the CRC is not compared. `body` may be a
// decoder (Inflate, Explode, ...) or any code that uses the bit input, the window or the
// Huffman tables; objects with destructors must not live in the frames an unwind skips.
inline RawOutcome RunDecoder(const std::vector<uint8_t>& compressed, const DecodeJob& job,
                             const std::function<void(const DecodeJob*)>& body) {
  RawOutcome outcome;
  memdecode::Result r = memdecode::Run(job, compressed.data(), compressed.size(), &outcome.output, body);
  outcome.code = r.code;
  outcome.crc = r.crc;
  return outcome;
}

}  // namespace decodetest
