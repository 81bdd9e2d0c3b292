// Writes the archive behind the stub to an output file entry by entry, so that large
// archives never have to be held in memory: local headers and data as they come, the
// central directory and end record at the end. Offsets count from the file's first byte.
#pragma once
#include <cstdint>
#include <vector>

#include "builder/output_file.h"
#include "builder/zipwriter.h"

class ArchiveStream {
 public:
  // Writes the stub bytes, unchanged: the archive starts right behind them.
  ArchiveStream(OutputFile& out, const std::vector<uint8_t>& stub);

  // Writes the local header of `entry` for `compressedSize` bytes of data, which the caller
  // then writes with WriteData. entry.data is not looked at.
  void Begin(const zipwriter::Entry& entry, uint32_t compressedSize);
  void WriteData(const uint8_t* bytes, size_t count);
  // Central directory and end record. Throws Failure when the file would reach 2 GiB.
  void Finish(const std::vector<uint8_t>& archiveComment = {});

 private:
  void Put(const std::vector<uint8_t>& bytes);
  OutputFile& out_;
  std::vector<uint8_t> central_;
  uint32_t count_ = 0;
};

// The largest file the extractor can address: it moves to records with signed 32-bit
// positions, so everything must lie below 2 GiB.
constexpr uint64_t ArchiveFileLimit = 0x7FFFFFFFull;
// The entry count is 16 bits; 65535 itself tells readers to look for Zip64 records.
constexpr uint32_t MaxEntries = 0xFFFE;
