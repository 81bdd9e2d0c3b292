// Our decoders on the stand-in, entry by entry, as the extractor runs them: the compressed
// data read from the archive file through ReadArchive, the output window flushing to the
// null device with its CRC, progress and message pump.
#pragma once
#include <string>

#include "bench/archive_entries.h"

namespace bench {

// Maps the archive's folder and the null device as drives and opens both files; once per
// process, before the first DecodeWithOurs.
void OpenForOurs(const std::string& archivePath);
// Decodes one entry; true when it ended complete with the right CRC.
bool DecodeWithOurs(const ArchiveEntry& entry);

}  // namespace bench
