// Our decoders entry by entry, as the extractor runs them but memory to memory: the
// compressed data from the entry's bytes in memory (LoadData), the output window's pieces
// folded into the CRC and only counted. The decoders alone, without any file layer.
#pragma once
#include "bench/archive_entries.h"

namespace bench {

// Decodes one entry; true when it ended complete with the right CRC.
bool DecodeWithOurs(const ArchiveEntry& entry);

}  // namespace bench
