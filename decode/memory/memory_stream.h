// The decoders' input and output in memory, for tests, benchmarks and mksfx: the compressed
// data from a buffer, the output into a vector or only counted, no file, no progress, no
// message pump. One stream at a time: the decoders' state is global.
//
//   std::vector<uint8_t> out;
//   memdecode::Result r = memdecode::Decode(job, data, size, &out);
//   bool whole = r.code == UnwindDone && r.crc == expectedCrc;
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decode/job.h"

namespace memdecode {

// The next ReadCompressed takes its bytes from `input` (a read past its end unwinds with
// UnwindCorrupt, as a short archive does); WriteDecoded appends to `output`, or only counts
// when it is null. Clears the logs of reads and writes and stops keeping them.
void Open(const uint8_t* input, size_t size, std::vector<uint8_t>* output);
// The same with the compressed data from `read`, which fills `buffer` with exactly `count`
// bytes or returns false (the read unwinds with UnwindCorrupt): for data in a file.
using Reader = std::function<bool(uint8_t* buffer, size_t count)>;
void Open(Reader read, std::vector<uint8_t>* output);
// From now on until the next Open, keeps the size of every ReadCompressed and WriteDecoded
// (off by default: the decoders run without a heap, and so do their benchmarks).
void LogSizes();
// The sizes logged, in order.
const std::vector<int>& ReadSizes();
const std::vector<int>& WriteSizes();
// Output bytes written since Open.
uint64_t Written();

// `body` under an unwind point: 0 when it returned, else the code it unwound with. Objects
// with destructors must not live in the frames an unwind skips.
int CatchUnwind(const std::function<void()>& body);

struct Result {
  int code = 0;       // the unwind code: UnwindDone when the output came out complete;
                      // 0 when the method has no decoder
  uint32_t crc = 0;   // CRC-32 of the output
  uint64_t size = 0;  // bytes written
};

// The whole recipe: the CRC tables (once), Open, and DecodeMethod under an unwind point.
Result Decode(const DecodeJob& job, const uint8_t* input, size_t size, std::vector<uint8_t>* output);
Result Decode(const DecodeJob& job, Reader read, std::vector<uint8_t>* output);

// The same recipe around any code in place of DecodeMethod: the CRC tables (once), Open,
// the input started for job.compressedSize and the CRC reset, then `body` with the job under
// an unwind point. Nothing is refused first. For a decoder called directly (Inflate, Explode,
// ...) or code that uses the bit input, the window or the Huffman tables; the code is 0 when
// `body` returned. Objects with destructors must not live in the frames an unwind skips.
Result Run(const DecodeJob& job, const uint8_t* input, size_t size, std::vector<uint8_t>* output,
           const std::function<void(const DecodeJob*)>& body);

}  // namespace memdecode
