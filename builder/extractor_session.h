// The extractor's own code run natively on the stand-in for the Win32 calls, over one file:
// the scan that finds the archive (with the image's self-check) and the decoding of entries,
// as the real stub would do them. One session at a time: the extractor's state is global.
#pragma once
#include <cstdint>
#include <string>

#include "builder/zip_reader.h"

struct FrontScan {
  int64_t signatureOffset = -1;  // first local header or end record from the file's start, -1: none
  std::string said;              // what the extractor showed when the scan failed
  bool isSigned = false;         // the certificate-table entry of the image is not zero
  uint32_t certificateOffset = 0, certificateSize = 0;
};

class ExtractorSession {
 public:
  // Maps a temporary folder as drive C:, links the file there and opens it as the program
  // file. Throws Failure when the stand-in cannot open it.
  explicit ExtractorSession(const std::string& path);
  ~ExtractorSession();
  ExtractorSession(const ExtractorSession&) = delete;
  ExtractorSession& operator=(const ExtractorSession&) = delete;

  // The first step of the walk: the scan from offset 0, which folds the image into the
  // self-check and, for a signed file, checks the checksum and bounds the archive.
  FrontScan ScanFront();
  // Decodes an entry whose local header says its data starts at `dataOffset`, writing
  // nothing; "" when it came out whole with its CRC, else what the extractor showed.
  std::string Decode(const zipreader::Entry& entry, uint64_t dataOffset);

 private:
  std::string folder_;
};
