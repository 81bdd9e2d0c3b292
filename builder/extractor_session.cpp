// The extractor's scan and decoders in mksfx: its program file is the file being checked,
// its message boxes a list of texts.
#include "builder/extractor_session.h"

#include <cstdlib>

#include "builder/failure.h"
#include "decode/crc.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "extract/archive.h"
#include "extract/imagecheck.h"
#include "extract/program_file.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "tools/cp1252/cp1252.h"
#include "ui/progress.h"

namespace {

// The session's file and where the extractor's own reads and seeks have moved in it.
const InputFile* programFile = nullptr;
uint64_t programPosition = 0;
std::vector<std::string> boxes;  // code page 1252, as the extractor wrote them

std::string Quoted(const std::string& cp1252Text) {
  std::string text = cp1252::ToUtf8(cp1252Text);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return "\"" + text + "\"";
}

}  // namespace

// The extractor's calls on its program file, as Win32 answers them on a file of this size.
int ProgramFileRead(void* buffer, int count) {
  if (count < 0 || programPosition > programFile->Size() || (uint64_t)count > programFile->Size() - programPosition) {
    return 0;
  }
  try {
    programFile->ReadAt(programPosition, buffer, (size_t)count);
  } catch (const Failure&) {
    return 0;
  }
  programPosition += (uint64_t)count;
  return 1;
}

int ProgramFileSeek(int distance, int from) {
  // SetFilePointer without its high part: the distance is signed, the new position must not
  // be negative and must fit 32 bits (0xFFFFFFFF is its failure value).
  int64_t target = (from == SeekFromStart ? 0 : (int64_t)programPosition) + distance;
  if (target < 0 || target >= 0xFFFFFFFF) return 0;
  programPosition = (uint64_t)target;
  return 1;
}

uint32_t ProgramFileSize() {
  // GetFileSize without its high part: a file of 4 GiB or more cannot be told from a failure.
  uint64_t size = programFile->Size();
  return size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

void ErrorBox(const char* text) { boxes.push_back(text != nullptr ? text : ""); }

// The walk's checks run here without a dialog: nothing to pump, nobody to cancel.
int PumpMessages() { return 1; }

char* AllocBlock(int size) { return size > 0 ? static_cast<char*>(std::malloc((size_t)size + 1000)) : nullptr; }

void FreeBlock(void* block) { std::free(block); }

ExtractorSession::ExtractorSession(const std::string& path) : file_(path) {
  boxes.clear();
  programFile = &file_;
  programPosition = 0;
  state = ExtractorState{};
  BuildCrcTable();
  BeginArchive();
}

ExtractorSession::~ExtractorSession() { programFile = nullptr; }

FrontScan ExtractorSession::ScanFront() {
  FrontScan scan;
  size_t before = boxes.size();
  state.aborted = 0;
  if (SeekArchive(0, SeekFromStart)) {
    int found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
    if (found >= 0) scan.signatureOffset = found;
  }
  for (size_t i = before; i < boxes.size(); i++) scan.said += (scan.said.empty() ? "" : ", ") + Quoted(boxes[i]);
  scan.certificateOffset = imageCheck.certificateOffset;
  scan.certificateSize = imageCheck.certificateSize;
  scan.isSigned = scan.certificateOffset != 0 || scan.certificateSize != 0;
  state.aborted = 0;
  return scan;
}

std::string ExtractorSession::Decode(const zipreader::Entry& entry, uint64_t dataOffset) {
  // The entry's data through the extractor's own reads into the decoders, the output only
  // counted: they stop where the stub's would, at the end of the archive (a signed file's
  // certificate table) or of the file. As the walk does, a signed 32-bit seek from the start
  // takes it there, which cannot reach 2 GiB.
  size_t before = boxes.size();
  state.aborted = 0;
  bool reachable = dataOffset < 0x80000000u && SeekArchive((int)dataOffset, SeekFromStart);
  memdecode::Reader read = [&](uint8_t* buffer, size_t count) {
    return reachable && count <= 0x7FFFFFFF && ReadArchive(buffer, (int)count);
  };
  DecodeJob job = {entry.method, entry.flags, entry.compressedSize, entry.uncompressedSize};
  memdecode::Result result = memdecode::Decode(job, read, nullptr);
  // A failed read was reported as the walk reports it; the decoders' verdict below says it.
  boxes.resize(before);
  state.aborted = 0;
  if (result.code == UnwindDone && result.crc == entry.crc) return "";
  const char* said;
  switch (result.code) {
    case 0: said = TEXT_UNSUPPORTED; break;
    case UnwindEncrypted: said = TEXT_ENCRYPTED; break;
    default: said = TEXT_ARCHIVE_DAMAGED; break;
  }
  return "the extractor says " + Quoted(said);
}
