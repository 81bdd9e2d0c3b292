// The entry writer's harness: runs one entry's compressed data through DecodeEntry on the
// stand-in, as the stub does, for tests of what the entry writer makes of a decoder's end
// (its result, the size and CRC check, its message boxes, write faults, Cancel). A program
// that includes this links korvalin_extractor; tests of a bare decoder use
// tests/support/decode_harness.h on the memory seam instead.
//
// Every call starts from a fresh stand-in (host::Reset), maps drive C: to a temporary folder
// of this process, writes `compressed` there as C:\archive.bin and opens it as
// state.archiveFile, creates C:\output.bin as state.outputFile and sets state.writingEntry,
// exactly as the entry writer leaves things before it decodes. Afterwards both files are
// closed, the output is read back and writingEntry is cleared again. Error boxes are
// answered with OK (the stand-in's user without a script).
//
//   CentralEntry entry = MakeEntry(8, stream.size(), data.size(), Crc32Of(data));
//   DecodeOutcome out = DecodeStream(stream, entry);   // DecodeEntry: result, bytes, boxes
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extract/scan/records.h"

namespace entrytest {

// A central directory record with the fields the decoders read; the rest is zero.
CentralEntry MakeEntry(uint16_t method, uint32_t compressedSize, uint32_t uncompressedSize,
                       uint32_t crc, uint16_t flags = 0);

// The CRC-32 of ZIP, computed by zlib (not by our own code).
uint32_t Crc32Of(const std::vector<uint8_t>& bytes);

struct DecodeOutcome {
  int result = 0;                   // what DecodeEntry returned: 1 complete and verified
  std::vector<uint8_t> output;      // every byte that reached the output file
  std::vector<std::string> boxes;   // texts of the message boxes shown, code page 1252
};

// Decodes through DecodeEntry, which sets its own unwind point, checks the sizes, dispatches
// on entry.method and shows the message that belongs to the outcome. `beforeDecode` runs
// once the files are open, just before DecodeEntry: the place to inject faults
// (host::FailCall, counted since the harness's Reset) or to set state.aborted.
DecodeOutcome DecodeStream(const std::vector<uint8_t>& compressed, const CentralEntry& entry,
                           const std::function<void()>& beforeDecode = {});

}  // namespace entrytest
