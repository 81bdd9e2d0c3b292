// The extractor's scan and decoders in mksfx: its program file is the file being checked,
// its message boxes a list of texts.
#include "builder/extractor_session.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "builder/cp850.h"
#include "builder/failure.h"
#include "decode/crc.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "extract/scan/archive.h"
#include "extract/scan/directory.h"
#include "extract/scan/imagecheck.h"
#include "extract/scan/names.h"
#include "extract/scan/program_file.h"
#include "extract/scan/records.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "lib/cp1252/cp1252.h"
#include "lib/readahead/read_ahead.h"

namespace {

// The session's file and where the extractor's own reads and seeks have moved in it.
const InputFile* programFile = nullptr;
uint64_t programPosition = 0;
// Bytes at the file's start that the extractor does not see: its offset 0 lies here.
uint64_t programBase = 0;
// Without a file: the program file is these bytes (a stub with an empty archive behind it).
std::vector<uint8_t> programBytes;

uint64_t ProgramSize() { return programFile ? programFile->Size() - programBase : programBytes.size(); }

// The session's reads of its file, through blocks read ahead; a failed read throws Failure.
ahead::Blocks fileReads([](uint64_t offset, uint8_t* to, size_t count) -> long long {
  uint64_t left = offset < programFile->Size() ? programFile->Size() - offset : 0;
  size_t length = left < count ? (size_t)left : count;
  programFile->ReadAt(offset, to, length);
  return (long long)length;
});
std::vector<std::string> boxes;  // code page 1252, as the extractor wrote them

std::string Quoted(const std::string& cp1252Text) {
  std::string text = cp1252::ToUtf8(cp1252Text);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return "\"" + text + "\"";
}

// What the extractor showed since box `from`, as a reason: "" when it showed nothing.
std::string SaidSince(size_t from, size_t to) {
  std::string said;
  for (size_t i = from; i < to; i++) said += (said.empty() ? "" : ", ") + Quoted(boxes[i]);
  return said.empty() ? "" : "the extractor says " + said;
}

}  // namespace

// The extractor's calls on its program file, as Win32 answers them on a file of this size.
int ProgramFileRead(void* buffer, int count) {
  if (count < 0 || programPosition > ProgramSize() || (uint64_t)count > ProgramSize() - programPosition) {
    return 0;
  }
  if (!programFile) {
    std::memcpy(buffer, programBytes.data() + programPosition, (size_t)count);
    programPosition += (uint64_t)count;
    return 1;
  }
  try {
    uint64_t offset = programBase + programPosition;
    if (fileReads.Read(offset, static_cast<uint8_t*>(buffer), (size_t)count) != count) return 0;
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
  uint64_t size = ProgramSize();
  return size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

void ErrorBox(const char* text) { boxes.push_back(text != nullptr ? text : ""); }

// The walk's checks run here without a dialog: nothing to pump, nobody to cancel.
int PumpMessages() { return 1; }

char* AllocBlock(int size) { return size > 0 ? static_cast<char*>(std::malloc((size_t)size + 1000)) : nullptr; }

void FreeBlock(void* block) { std::free(block); }

#ifndef _WIN32
// The name cleaning converts an OEM name through this call; the session hands it names in
// code page 1252 already, converted as here.
BOOL OemToCharBuffA(LPCSTR source, LPSTR target, DWORD length) {
  for (DWORD i = 0; i < length; i++) target[i] = cp1252::FromCodePage850(source[i]);
  return TRUE;
}
#endif

std::string ConvertedName(const std::string& name, bool isAnsi) { return isAnsi ? name : cp1252::FromCodePage850(name); }

std::string ExtractedPath(const std::string& name, bool isAnsi) {
  std::string ansi = ConvertedName(name, isAnsi);
  // Below a short destination that is no drive root, whose length is then taken off again.
  static const char destination[] = "C:\\A\\";
  const int destinationLength = (int)sizeof destination - 1;
  char savedPath[sizeof state.destPath];
  CopyBytes(savedPath, state.destPath, (int)sizeof savedPath);
  int savedLength = state.destPathLength;
  CopyBytes(state.destPath, destination, (int)sizeof destination);
  state.destPathLength = destinationLength;
  char* path = BuildEntryPath(ansi.data(), (int)ansi.size(), 1);
  CopyBytes(state.destPath, savedPath, (int)sizeof savedPath);
  state.destPathLength = savedLength;
  if (!path) throw std::bad_alloc();
  // A name that is only "./" is the destination itself.
  std::string full(path);
  FreeBlock(path);
  std::string written = full.size() > (size_t)destinationLength ? full.substr((size_t)destinationLength) : "";
  return written;
}

ExtractorSession::ExtractorSession(const std::string& path, uint64_t skipped) : file_(path) {
  boxes.clear();
  programFile = &file_;
  fileReads.Forget();
  programPosition = 0;
  programBase = skipped < file_.Size() ? skipped : file_.Size();
  state = ExtractorState{};
  BuildCrcTable();
  BeginArchive();
}

ExtractorSession::~ExtractorSession() {
  programFile = nullptr;
  fileReads.Forget();
}

namespace {

// The scan from offset 0 that folds the image into the self-check, over the program file
// as it is set up now.
FrontScan Scan() {
  FrontScan scan;
  size_t before = boxes.size();
  state.aborted = 0;
  BeginArchive();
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

}  // namespace

FrontScan ExtractorSession::ScanFront() { return Scan(); }

FrontScan ScanStub(const std::vector<uint8_t>& stub) {
  // The stub as it will start the finished file: an empty archive's end record behind it is
  // the first signature, where the self-check ends.
  programBytes = stub;
  uint32_t signature = StoredSignature(SigEndFlipped);
  uint8_t end[EndRecordSize] = {};
  for (int i = 0; i < 4; i++) end[i] = (uint8_t)(signature >> 8 * i);
  programBytes.insert(programBytes.end(), end, end + EndRecordSize);
  boxes.clear();
  programFile = nullptr;
  programPosition = 0;
  programBase = 0;
  state = ExtractorState{};
  BuildCrcTable();
  FrontScan scan = Scan();
  programBytes.clear();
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

zipreader::Entry WalkedEntry::AsEntry() const {
  zipreader::Entry e;
  e.versionMadeBy = record.versionMadeBy;
  e.versionNeeded = record.versionNeeded;
  e.flags = record.flags;
  e.method = record.method;
  e.time = record.time;
  e.date = record.date;
  e.crc = record.crc;
  e.compressedSize = record.compressedSize;
  e.uncompressedSize = record.uncompressedSize;
  e.diskStart = record.diskStart;
  e.internalAttributes = record.internalAttributes;
  e.externalAttributes = record.externalAttributes;
  e.storedOffset = record.localHeaderOffset;
  e.localOffset = record.localHeaderOffset;
  e.name = stored;
  e.extra = extra;
  return e;
}

ArchiveWalk ExtractorSession::WalkReadOnly(int64_t start) {
  ArchiveWalk walk;
  size_t before = boxes.size();
  std::string said;  // the archive's own verdict, gathered around the entries'
  state = ExtractorState{};
  BeginArchive();
  BeginDirectory();
  int found = -1;
  uint32_t signature = 0;
  if (start < 0) {
    // A plain archive has no image in front to check; a stub is found by the scan as the
    // extractor finds its archive.
    bool plain = ProgramFileSeek(0, SeekFromStart) && ProgramFileRead(&signature, SignatureSize) &&
                 (SignatureIs(signature, SigLocalFlipped) || SignatureIs(signature, SigEndFlipped));
    if (plain) start = 0;
  }
  if (start >= 0) {
    ArchiveSize();
    if (!state.aborted && start < 0x80000000 && SeekArchive((int)start, SeekFromStart)) found = (int)start;
  } else if (SeekArchive(0, SeekFromStart)) {
    found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
  }
  if (found >= 0 && ReadArchive(&signature, SignatureSize)) {
    walk.start = found;
    uint32_t recordOffset = (uint32_t)found;
    if (SurveyPass(&signature, &recordOffset) && !state.aborted && DirectoryIsTheOneOthersSee()) {
      said = SaidSince(before, boxes.size());
      // As the walk takes the records (TakeEntry), with a user who lets it go on after each
      // refused entry.
      for (;;) {
        if (!SignatureIs(signature, SigCentralFlipped)) break;
        WalkedEntry entry;
        CentralEntry& central = entry.record;
        central.signature = signature;
        if (!ReadArchive((char*)&central + SignatureSize, CentralEntryRest)) break;
        size_t entryBoxes = boxes.size();
        int shownLength, isAnsi;
        char* name = ReadEntryName(&central, &shownLength, &isAnsi);
        if (!name) break;
        entry.stored.assign(name, central.nameLength);
        entry.extra.assign(name + central.nameLength, name + central.nameLength + central.extraLength);
        const char* shown = ShownName(name, &central);
        if (shownLength >= 0) {
          std::string bytes(shown, (size_t)shownLength);
          // An OEM name reaches Windows through its ANSI code page: a character that code
          // page lacks is not written as the name has it, shown here as '?'.
          entry.shown = cp1252::ToUtf8(isAnsi ? bytes : cp1252::FromUtf8(cp850::ToUtf8(bytes)));
        }
        int kind = TakeEntry(&central, name, shownLength);
        entry.isFolder = kind == EntryFolder;
        entry.isVolumeLabel = kind == EntryVolumeLabel;
        if (kind == EntryFile) entry.dataOffset = programPosition;
        if (kind == EntryFolder || kind == EntryFile) {
          std::string bytes(shown, (size_t)shownLength);
          entry.converted = cp1252::ToUtf8(ConvertedName(bytes, isAnsi != 0));
          entry.written = ExtractedPath(bytes, isAnsi != 0);
        }
        FreeBlock(name);
        // A name it refuses is shown as the other tools show it.
        if (shownLength < 0) entry.shown = entry.AsEntry().Shown();
        entry.said = SaidSince(entryBoxes, boxes.size());
        if (state.aborted && entry.said.empty()) entry.said = "the extractor stops here";
        state.aborted = 0;
        walk.entries.push_back(std::move(entry));
        before = boxes.size();
        recordOffset += CentralEntrySize + (uint32_t)central.nameLength + central.extraLength + central.commentLength;
        if (!ReadArchiveAt(recordOffset, &signature, SignatureSize)) break;
      }
      if (!state.aborted && !SignatureIs(signature, SigEndFlipped)) {
        ErrorBox(TEXT_ARCHIVE_DAMAGED);
        state.aborted = 1;
      }
    }
  }
  EndDirectory();
  std::string rest = SaidSince(before, boxes.size());
  if (!rest.empty()) said = said.empty() ? rest : said + ", " + rest.substr(rest.find('"'));
  walk.said = said;
  state.aborted = 0;
  return walk;
}
