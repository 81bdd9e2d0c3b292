// What the output file does alike on both systems: it gathers writes into whole buffers.
#include "builder/output_file.h"

#include <algorithm>

void OutputFile::Write(const void* bytes, size_t count) {
  size_ += count;
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    size_t n = std::min(count, BufferSize - buffer_.size());
    buffer_.append(at, n);
    at += n;
    count -= n;
    if (buffer_.size() == BufferSize) Flush();
  }
}

const std::string& OutputFile::WrittenSoFar() {
  Flush();
  return temporary_;
}
