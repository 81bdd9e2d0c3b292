// State, handles and message boxes of the extractor's own code on Windows itself: the file
// is opened as the stub opens its program file, entries decode into a scratch file that
// Windows deletes on closing, and message boxes are recorded instead of shown.
#include "builder/extractor_session.h"

#include <vector>

#include "builder/extractor_boxes_windows.h"
#include "builder/failure.h"
#include "builder/wide_windows.h"
#include "decode/crc.h"
#include "extract/archive.h"
#include "extract/entry.h"
#include "extract/imagecheck.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"

namespace {

// Emptied when a session opens and appended to by RecordedMessageBox; Decode notes the size
// beforehand to tell its own boxes from earlier ones.
std::vector<std::string> boxes;  // code page 1252, as the extractor wrote them

// Rebuilds a central record from the parsed entry, because DecodeEntry takes the record form.
// Fields not set here stay zero.
CentralEntry CentralOf(const zipreader::Entry& e) {
  CentralEntry c{};
  // The constant is held XORed with SigFlip; a second XOR gives back the plain signature.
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

// Converts in two calls, the first to measure and the second to fill. Empty text returns early
// because MultiByteToWideChar fails on a length of 0.
std::string Cp1252Text(const std::string& text) {
  if (text.empty()) return text;
  int n = MultiByteToWideChar(1252, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(1252, 0, text.data(), (int)text.size(), wide.data(), n);
  return wide::ToUtf8(wide);
}

}  // namespace

const std::vector<std::string>& ExtractorBoxTexts() { return boxes; }

std::string BoxTextToUtf8(const std::string& text) { return Cp1252Text(text); }

// Answers without a user: No to a yes/no question, Cancel wherever the box offers it, otherwise
// OK. A null text is recorded as "", so the box still counts.
int WINAPI RecordedMessageBox(HWND, LPCSTR text, LPCSTR, UINT type) {
  boxes.push_back(text ? text : "");
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_YESNOCANCEL: case MB_OKCANCEL: case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

// The global state is reset before the handle goes into it, and BeginArchive runs only once the
// file is open.
ExtractorSession::ExtractorSession(const std::string& path) {
  boxes.clear();
  state = ExtractorState{};
  BuildCrcTable();
  state.archiveFile = CreateFileW(wide::Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // A throw here skips the destructor, and there is no handle to close.
  if (state.archiveFile == INVALID_HANDLE_VALUE) throw Failure(path, wide::LastErrorText());
  BeginArchive();
}

ExtractorSession::~ExtractorSession() { CloseHandle(state.archiveFile); }

std::string ExtractorSession::Decode(const zipreader::Entry& entry, uint64_t dataOffset) {
  size_t before = boxes.size();
  state.aborted = 0;
  // As the walk does: a signed 32-bit seek from the start.
  if (!SeekArchive((int)(uint32_t)dataOffset, SeekFromStart)) return "the extractor says " + BoxesSince(before);
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameW picks an unused name and creates the file, hence
  // CREATE_ALWAYS below.
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"mks", 0, name)) {
    return "cannot create the scratch output file";
  }
  state.outputFile = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (state.outputFile == INVALID_HANDLE_VALUE) {
    // The empty file already exists, and without an open handle nothing else would delete it.
    DeleteFileW(name);
    return "cannot create the scratch output file";
  }
  state.writingEntry = 1;
  state.doneBytes = 0;
  state.totalBytes = entry.uncompressedSize;
  CentralEntry central = CentralOf(entry);
  int good = DecodeEntry(&central);
  state.writingEntry = 0;
  // Closing the last handle deletes the scratch file, whether or not decoding succeeded.
  CloseHandle(state.outputFile);
  state.aborted = 0;
  if (good) return "";
  std::string said = BoxesSince(before);
  // "" means success to the caller, so a failure that showed no box needs a text of its own.
  return said.empty() ? "did not decode" : "the extractor says " + said;
}
