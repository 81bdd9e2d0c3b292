// Our decoders in memory, entry by entry.
#include "bench/our_decoders.h"

#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"

namespace bench {

bool DecodeWithOurs(const ArchiveEntry& entry) {
  // Sizes and CRC come from the central record, since a local header may hold zeros there when a
  // data descriptor follows the data.
  const zipreader::Entry& c = entry.central;
  DecodeJob job = {c.method, c.flags, c.compressedSize, c.uncompressedSize};
  memdecode::Result r = memdecode::Decode(job, entry.compressed.data(), entry.compressed.size(), nullptr);
  return r.code == UnwindDone && r.crc == c.crc;
}

}  // namespace bench
