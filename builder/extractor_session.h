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
#include "extract/scan/records.h"

struct FrontScan {
  int64_t signatureOffset = -1;  // first local header or end record from the file's start, -1: none
  std::string said;              // what the extractor showed when the scan failed
  bool isSigned = false;         // the certificate-table entry of the image is not zero
  uint32_t certificateOffset = 0, certificateSize = 0;
};

// One central record as the extractor's walk takes it.
struct WalkedEntry {
  CentralEntry record{};
  std::string stored;      // the name bytes as the record holds them
  std::vector<uint8_t> extra;
  std::string shown;       // the name the extractor writes under, in UTF-8
  std::string written;     // for a folder or file taken: its path below the destination (ExtractedPath)
  std::string converted;   // and its name as Windows hands it to the cleaning (ConvertedName), UTF-8
  bool isFolder = false, isVolumeLabel = false;
  std::string said;        // "" when the walk takes the entry, else what the extractor says
  uint64_t dataOffset = 0;  // where its data begins, for a file the walk takes

  // The record as the decoders and the listing want it.
  zipreader::Entry AsEntry() const;
};

// The whole walk over the file, read-only: what the extractor would write, and under which
// names, before a byte is decoded.
struct ArchiveWalk {
  int64_t start = -1;      // where the walk met the archive
  std::string said;        // "" when it takes the archive, else what the extractor says
  std::vector<WalkedEntry> entries;
};

// The self-check of a stub before anything is packed behind it: the scan over the stub
// followed by an empty archive, as the finished file will start. Not while a session is open.
FrontScan ScanStub(const std::vector<uint8_t>& stub);
// A stored name in code page 1252 as the extractor's Windows converts it: an OEM name from
// code page 850 with Windows' best fit, whatever this machine's OEM code page; a name with
// `isAnsi` (UTF-8 in the archive, converted already) as it is.
std::string ConvertedName(const std::string& name, bool isAnsi);
// The path the extractor writes an entry of this name to below its destination, made by its
// own name cleaning from ConvertedName: code page 1252, folders separated by '\\', a folder
// without its final one, "./" folders left out.
std::string ExtractedPath(const std::string& name, bool isAnsi);

class ExtractorSession {
 public:
  // Opens the file as the stub opens its program file; throws Failure when it cannot. With
  // `skipped`, the extractor sees the file without that many bytes at its start (offsets
  // and data offsets count from there): an archive whose writer did not count a prefix.
  explicit ExtractorSession(const std::string& path, uint64_t skipped = 0);
  ~ExtractorSession();
  ExtractorSession(const ExtractorSession&) = delete;
  ExtractorSession& operator=(const ExtractorSession&) = delete;

  // The first step of the walk: the scan from offset 0, which folds the image into the
  // self-check and, for a signed file, checks the checksum and bounds the archive.
  FrontScan ScanFront();
  // The extractor's walk without writing: it finds the archive (a stub in front by the scan
  // from offset 0 with the self-check; a plain archive where it starts at offset 0; or at
  // `start` when given, without the self-check), surveys the local headers, checks the end
  // record others find, then takes each central record as the extractor does: its name,
  // folder, volume label or file, and a file's local header.
  ArchiveWalk WalkReadOnly(int64_t start = -1);
  // Decodes an entry whose local header says its data starts at `dataOffset` with the
  // extractor's decoders, in memory, writing nothing; "" when it came out whole with its
  // CRC, else what the extractor would show.
  std::string Decode(const zipreader::Entry& entry, uint64_t dataOffset);

 private:
  InputFile file_;
};
