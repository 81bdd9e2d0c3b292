// One file entry: folders, the replace question, the file, its decoding and its end.
#include "extract/entry.h"

#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/unwind.h"
#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/progress.h"

// What an entry gets when its DOS date is not a date: 1980-01-01 00:00 local time, the
// first moment DOS times can express.
static const FILETIME DosEpoch = {0xE1D58000u, 0x01A8E79Fu};

static void JobOf(const CentralEntry* entry, DecodeJob* job) {
  *job = {entry->method, entry->flags, entry->compressedSize, entry->uncompressedSize};
}

// Shows the message that belongs to an entry's failure code (none after the user's
// cancel) and gives 0.
static int Failed(int code) {
  switch (code) {
    case UnwindEncrypted: ErrorBox(TEXT_ENCRYPTED); break;
    case UnwindWriteFailed: ErrorBox(TEXT_WRITE_FAILED); break;
    case NoDecoder: ErrorBox(TEXT_UNSUPPORTED); break;
    case UnwindAborted: break;
    default: ErrorBox(TEXT_ARCHIVE_DAMAGED); break;
  }
  return 0;
}

int DecodeEntry(const CentralEntry* entry) {
  int code = SetUnwindPoint();
  if (code == 0) {
    DecodeJob job;
    JobOf(entry, &job);
    DecodeMethod(&job);
    return Failed(NoDecoder);
  }
  if (code == UnwindDone) {
    if (CrcResult() != entry->crc) {
      code = UnwindCorrupt;
    } else {
      FILETIME local = DosEpoch, utc;
      if (!DosDateTimeToFileTime(entry->date, entry->time, &local)) local = DosEpoch;
      if (!LocalFileTimeToFileTime(&local, &utc)) utc = local;
      if (SetFileTime(state.outputFile, nullptr, nullptr, &utc)) return 1;
      code = UnwindWriteFailed;
    }
  }
  return Failed(code);
}

// An entry its header alone refuses is reported before the replace question, so it never
// costs the user an existing file. Returns 1 when refused (aborted set).
static int Refused(const CentralEntry* entry) {
  DecodeJob job;
  JobOf(entry, &job);
  int code = RefusedJob(&job);
  if (!code) return 0;
  Failed(code);
  state.aborted = 1;
  return 1;
}

// No attribute change after the file is written: it has them from its creation.
constexpr DWORD KeepAsMade = 0xFFFFFFFFu;

// Asks whether an existing file may be replaced: 1 yes, 0 skip, -1 stop.
static int AskReplace(const char* path, DWORD attributes) {
  // A Cancel clicked before the question is answered before it, as the walk's pump would.
  if (!PumpNow()) return -1;
  static const char head[] = TEXT_REPLACE_1;
  static const char tail[] = TEXT_REPLACE_2;
  static const char attr[] = TEXT_REPLACE_ATTR;
  int pathLength = TextLength(path);
  char* text = AllocBlock(pathLength + (int)sizeof head + (int)sizeof tail + (int)sizeof attr);
  if (!text) return -1;
  int n = 0;
  CopyBytes(text, head, sizeof head - 1);
  n += sizeof head - 1;
  CopyBytes(text + n, path, pathLength);
  n += pathLength;
  CopyBytes(text + n, tail, sizeof tail - 1);
  n += sizeof tail - 1;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
    CopyBytes(text + n, attr, sizeof attr - 1);
    n += sizeof attr - 1;
  }
  text[n] = 0;
  ShowProgressNow();
  int answer = MessageBoxA(state.mainWindow, text, TEXT_WARNING_TITLE, MB_YESNOCANCEL | MB_ICONQUESTION);
  FreeBlock(text);
  if (answer == IDYES) return 1;
  if (answer == IDNO) return 0;
  return -1;
}

void ExtractEntry(char* path, const CentralEntry* entry) {
  DWORD base = state.doneBytes;
  if (EnsureDirectories(path, EnsureFileFolders) && !Refused(entry)) {
    DWORD kept = entry->externalAttributes & AttributesKept;
    // A file that is not there yet is simply made: the create that fails is the test for one
    // that is, and only then are its attributes read and the question asked.
    state.outputFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state.outputFile != INVALID_HANDLE_VALUE) {
      // A new file has the archive attribute and no other: nothing to set for that.
      if (kept == FILE_ATTRIBUTE_ARCHIVE) kept = KeepAsMade;
    } else {
      ForgetReachedFolder();
      DWORD attributes = GetFileAttributesA(path);
      // Nothing there that could be replaced (nor a folder, which is never replaced): the
      // create failed.
      int answer = -1;
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        answer = AskReplace(path, attributes);
      }
      if (answer == 0) {
        state.doneBytes += entry->uncompressedSize;
        UpdateProgress();
        return;
      }
      state.aborted = 1;
      if (answer > 0) {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        state.outputFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A replace that could not happen leaves the old file as it was.
        if (state.outputFile == INVALID_HANDLE_VALUE) {
          SetFileAttributesA(path, attributes);
        } else {
          state.aborted = 0;
        }
      }
    }
    if (!state.aborted) {
      state.writingEntry = 1;
      if (!DecodeEntry(entry)) {
        state.aborted = 1;
        CloseHandle(state.outputFile);
      } else if (!CloseHandle(state.outputFile) || (kept != KeepAsMade && !SetFileAttributesA(path, kept))) {
        ErrorBox(TEXT_WRITE_FAILED);
        state.aborted = 1;
      }
      state.writingEntry = 0;
      if (state.aborted) DeleteFileA(path);
    }
  }
  state.doneBytes = base + entry->uncompressedSize;
}