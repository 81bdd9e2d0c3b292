// One file entry: folders, the replace question, the file, its decoding and its end.
#include "extract/entry.h"

#include "decode/bitinput.h"
#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/window.h"
#include "extract/archive.h"
#include "extract/names.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "extract/unwind.h"
#include "ui/progress.h"

// What an entry gets when its DOS date is not a date: 1980-01-01 00:00 local time, the
// first moment DOS times can express.
static const FILETIME DosEpoch = {0xE1D58000u, 0x01A8E79Fu};

// doneBytes counts modulo 2^32 like the sizes it sums: an archive may declare more than
// 2 GiB in all, and a signed sum would overflow.
static int Advanced(int done, uint32_t count) { return (int)((uint32_t)done + count); }

void CopyStored(const CentralEntry* entry) {
  if (entry->compressedSize != entry->uncompressedSize) Unwind(UnwindCorrupt);
  int n = (int)entry->uncompressedSize;
  while (n > 0) {
    int k = n < WindowSize ? n : WindowSize;
    ReadArchive(window.windowBytes, k);
    CrcFold(window.windowBytes, k);
    WriteOutput(window.windowBytes, k);
    state.doneBytes = Advanced(state.doneBytes, (uint32_t)k);
    UpdateProgress();
    PumpMessages();
    n -= k;
  }
  Unwind(UnwindDone);
}

static void Dispatch(const CentralEntry* entry) {
  switch (entry->method) {
    case 0: CopyStored(entry);
    case 1: Unshrink(entry);
    case 2:
    case 3:
    case 4:
    case 5: Unreduce(entry);
    case 6: Explode(entry);
    case 8: Inflate(entry);
    default: return;
  }
}

int DecodeEntry(const CentralEntry* entry) {
  int code = SetUnwindPoint();
  if (code == 0) {
    BeginInput(entry);
    int compressed = (int)entry->compressedSize;
    int uncompressed = (int)entry->uncompressedSize;
    if (entry->flags & 1) Unwind(compressed < 12 || uncompressed < 0 ? UnwindCorrupt : UnwindEncrypted);
    if (compressed < 0 || uncompressed < 0) Unwind(UnwindCorrupt);
    CrcReset();
    Dispatch(entry);
    ErrorBox(TEXT_UNSUPPORTED);
    return 0;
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
  switch (code) {
    case UnwindEncrypted: ErrorBox(TEXT_ENCRYPTED); break;
    case UnwindWriteFailed: ErrorBox(TEXT_WRITE_FAILED); break;
    case UnwindAborted: break;
    default: ErrorBox(TEXT_ARCHIVE_DAMAGED); break;
  }
  return 0;
}

// Asks whether an existing file may be replaced: 1 yes, 0 skip, -1 stop.
static int AskReplace(const char* path, DWORD attributes) {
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
  int base = state.doneBytes;
  // A path too long for Windows is refused before any of its folders exists, and quietly,
  // like any file that cannot be created.
  if (TextLength(path) >= FilePathLimit) {
    state.aborted = 1;
  } else if (EnsureDirectories(path, 1, 0)) {
    DWORD attributes = GetFileAttributesA(path);
    int create = 1, replaced = 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      int answer = AskReplace(path, attributes);
      if (answer == 0) {
        state.doneBytes = Advanced(state.doneBytes, entry->uncompressedSize);
        UpdateProgress();
        return;
      }
      if (answer < 0) {
        state.aborted = 1;
        create = 0;
      } else {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        replaced = 1;
      }
    }
    if (create) {
      state.outputFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
      if (state.outputFile == INVALID_HANDLE_VALUE) {
        // A replace that could not happen leaves the old file as it was.
        if (replaced) SetFileAttributesA(path, attributes);
        state.aborted = 1;
      } else {
        state.writingEntry = 1;
        if (!DecodeEntry(entry)) {
          state.aborted = 1;
          CloseHandle(state.outputFile);
        } else if (!CloseHandle(state.outputFile) ||
                   !SetFileAttributesA(path, entry->externalAttributes & 0x27)) {
          ErrorBox(TEXT_WRITE_FAILED);
          state.aborted = 1;
        }
        state.writingEntry = 0;
        if (state.aborted) DeleteFileA(path);
      }
    }
  }
  state.doneBytes = Advanced(base, entry->uncompressedSize);
}
