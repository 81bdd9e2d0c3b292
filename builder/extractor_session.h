// The extractor's own code run in mksfx over one file, without its dialogs or any file
// written: the scan that finds the archive (with the image's self-check) reads the file
// through the program-file calls this session defines, and entries decode from the file
// into memory. Its message boxes are recorded, not shown. One session at a time: the
// extractor's state is global.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/input_file.h"
#include "builder/zip_reader.h"

struct FrontScan {
  int64_t signatureOffset = -1;  // first local header or end record from the file's start, -1: none
  std::string said;              // what the extractor showed when the scan failed
  bool isSigned = false;         // the certificate-table entry of the image is not zero
  uint32_t certificateOffset = 0, certificateSize = 0;
};

class ExtractorSession {
 public:
  // Opens the file as the stub opens its program file; throws Failure when it cannot.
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
  InputFile file_;
};
