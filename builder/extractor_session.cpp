// State, handles and message boxes of the extractor on the stand-in.
#include "builder/extractor_session.h"

#include <stdlib.h>

#include <filesystem>

#include "builder/failure.h"
#include "decode/crc.h"
#include "extract/archive.h"
#include "extract/entry.h"
#include "extract/imagecheck.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "platform/host.h"

namespace {

const char* const ArchiveName = "C:\\archive";

CentralEntry CentralOf(const zipreader::Entry& e) {
  CentralEntry c{};
  c.signature = SigCentralFlipped ^ SigFlip;
  c.versionMadeBy = e.versionMadeBy;
  c.versionNeeded = e.versionNeeded;
  c.flags = e.flags;
  c.method = e.method;
  c.time = e.time;
  c.date = e.date;
  c.crc = e.crc;
  c.compressedSize = e.compressedSize;
  c.uncompressedSize = e.uncompressedSize;
  c.nameLength = (uint16_t)e.name.size();
  c.extraLength = (uint16_t)e.extra.size();
  c.commentLength = (uint16_t)e.comment.size();
  c.externalAttributes = e.externalAttributes;
  c.localHeaderOffset = e.storedOffset;
  return c;
}

// What the extractor showed since box number `from`, quoted, in UTF-8.
std::string BoxesSince(size_t from) {
  std::string said;
  const std::vector<host::BoxRecord>& boxes = host::MessageBoxes();
  for (size_t i = from; i < boxes.size(); i++) {
    std::string text = host::Cp1252ToUtf8(boxes[i].text);
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    said += (said.empty() ? "\"" : ", \"") + text + "\"";
  }
  return said;
}

}  // namespace

ExtractorSession::ExtractorSession(const std::string& path) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mksfx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw Failure("a temporary folder", "cannot create one");
  folder_ = pattern;
  std::error_code error;
  std::filesystem::create_symlink(std::filesystem::absolute(path), folder_ + "/archive", error);
  host::Reset();
  host::MapDrive('C', folder_);
  state = ExtractorState{};
  BuildCrcTable();
  state.archiveFile =
      CreateFileA(ArchiveName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error || state.archiveFile == INVALID_HANDLE_VALUE) {
    std::filesystem::remove_all(folder_, error);
    throw Failure(path, "the stand-in cannot open it");
  }
  BeginArchive();
}

ExtractorSession::~ExtractorSession() {
  CloseHandle(state.archiveFile);
  host::Reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

FrontScan ExtractorSession::ScanFront() {
  FrontScan scan;
  size_t boxes = host::MessageBoxes().size();
  state.aborted = 0;
  if (SeekArchive(0, SeekFromStart)) {
    int found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
    if (found >= 0) scan.signatureOffset = found;
  }
  scan.said = BoxesSince(boxes);
  scan.certificateOffset = imageCheck.certificateOffset;
  scan.certificateSize = imageCheck.certificateSize;
  scan.isSigned = scan.certificateOffset != 0 || scan.certificateSize != 0;
  state.aborted = 0;
  return scan;
}

std::string ExtractorSession::Decode(const zipreader::Entry& entry, uint64_t dataOffset) {
  size_t boxes = host::MessageBoxes().size();
  state.aborted = 0;
  // As the walk does: a signed 32-bit seek from the start.
  if (!SeekArchive((int)(uint32_t)dataOffset, SeekFromStart)) return "the extractor says " + BoxesSince(boxes);
  // Only the CRC and the extractor's verdict count: the bytes go nowhere.
  state.outputFile = host::OpenDiscardingFile();
  state.writingEntry = 1;
  state.doneBytes = 0;
  state.totalBytes = entry.uncompressedSize;
  CentralEntry central = CentralOf(entry);
  int good = DecodeEntry(&central);
  state.writingEntry = 0;
  CloseHandle(state.outputFile);
  state.aborted = 0;
  if (good) return "";
  std::string said = BoxesSince(boxes);
  return said.empty() ? "did not decode" : "the extractor says " + said;
}
