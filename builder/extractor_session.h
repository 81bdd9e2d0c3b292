// The extractor's own code run natively over one file: the scan that finds the archive (with
// the image's self-check) on the stand-in for the Win32 calls, and the decoding of entries
// from memory, as the real stub would do them. One session at a time: the extractor's state is global.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  // Decodes an entry whose local header says its data starts at `dataOffset` with the
  // extractor's decoders, in memory, writing nothing; "" when it came out whole with its
  // CRC, else what the extractor would show.
  std::string Decode(const zipreader::Entry& entry, uint64_t dataOffset);

 private:
  std::string folder_;
  std::string path_;
};

// Each system's session records the extractor's message boxes its own way: their texts in
// code page 1252, in order.
const std::vector<std::string>& ExtractorBoxTexts();
// What the extractor showed since box number `from`, quoted, in UTF-8, one line.
std::string BoxesSince(size_t from);
// Code page 1252 to UTF-8, as each system converts it.
std::string BoxTextToUtf8(const std::string& text);
