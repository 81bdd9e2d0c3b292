// ReadCompressed and WriteDecoded over memory, and the recipe that runs a decoder on it.
#include "decode/memory/memory_stream.h"

#include <cstring>

#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/stream.h"
#include "decode/unwind.h"
#include "decode/window.h"

namespace memdecode {
namespace {

struct Stream {
  const uint8_t* input = nullptr;
  size_t inputLeft = 0;
  Reader read;  // instead of input, when set
  std::vector<uint8_t>* output = nullptr;
  uint64_t written = 0;
  bool logging = false;
  std::vector<int> reads, writes;
};

Stream stream;

}  // namespace

void Open(const uint8_t* input, size_t size, std::vector<uint8_t>* output) {
  stream.read = nullptr;
  stream.input = input;
  stream.inputLeft = size;
  stream.output = output;
  stream.written = 0;
  stream.logging = false;
  stream.reads.clear();
  stream.writes.clear();
}

void Open(Reader read, std::vector<uint8_t>* output) {
  Open(nullptr, 0, output);
  stream.read = std::move(read);
}

const std::vector<int>& ReadSizes() { return stream.reads; }
const std::vector<int>& WriteSizes() { return stream.writes; }
uint64_t Written() { return stream.written; }
void LogSizes() { stream.logging = true; }

int CatchUnwind(const std::function<void()>& body) {
  int code = SetUnwindPoint();
  if (code != 0) return code;
  body();
  return 0;
}

namespace {

// `body` on the stream just opened, under an unwind point.
Result RunOpened(const std::function<void()>& body) {
  static const bool tablesBuilt = (BuildCrcTable(), true);
  (void)tablesBuilt;
  Result result;
  result.code = CatchUnwind(body);
  result.crc = CrcResult();
  result.size = stream.written;
  return result;
}

}  // namespace

Result Decode(const DecodeJob& job, const uint8_t* input, size_t size, std::vector<uint8_t>* output) {
  Open(input, size, output);
  return RunOpened([&] { DecodeMethod(&job); });
}

Result Decode(const DecodeJob& job, Reader read, std::vector<uint8_t>* output) {
  Open(std::move(read), output);
  return RunOpened([&] { DecodeMethod(&job); });
}

Result Run(const DecodeJob& job, const uint8_t* input, size_t size, std::vector<uint8_t>* output,
           const std::function<void(const DecodeJob*)>& body) {
  Open(input, size, output);
  return RunOpened([&] {
    BeginInput(job.compressedSize);
    CrcReset();
    body(&job);
  });
}

}  // namespace memdecode

void ReadCompressed(uint8_t* buffer, int count) {
  if (memdecode::stream.logging) memdecode::stream.reads.push_back(count);
  if (memdecode::stream.read) {
    if (!memdecode::stream.read(buffer, (size_t)count)) Unwind(UnwindCorrupt);
    return;
  }
  if ((size_t)count > memdecode::stream.inputLeft) Unwind(UnwindCorrupt);
  std::memcpy(buffer, memdecode::stream.input, (size_t)count);
  memdecode::stream.input += count;
  memdecode::stream.inputLeft -= (size_t)count;
}

void WriteDecoded(const uint8_t* bytes, int count) {
  memdecode::Stream& s = memdecode::stream;
  if (s.logging) s.writes.push_back(count);
  if (s.output) s.output->insert(s.output->end(), bytes, bytes + count);
  s.written += (uint64_t)count;
}
