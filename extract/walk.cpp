// The archive walk: locate, survey the local headers, check the space, extract the
// central directory's entries, confirm the end record.
#include "decode/crc.h"
#include "extract/archive.h"
#include "extract/entry.h"
#include "extract/names.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "ui/progress.h"
#include "ui/resource_ids.h"

// The survey's sum without the 32-bit wrap of totalBytes, and the sum of the file entries
// the central directory pass has reached: an archive whose central records name the same
// data again and again would otherwise pass the space check and then fill the disk.
static uint64_t surveyTotal, centralTotal;

// Sums the uncompressed sizes of the local entries and stops on the first central header
// or end record. Returns 0 when the walk must end (reported, or cancelled).
static int SurveyPass(uint32_t* signature, uint32_t* recordOffset) {
  LocalHeader local;
  for (;;) {
    if (!PumpMessages()) return 0;
    if (SignatureIs(*signature, SigLocalFlipped)) {
      local.signature = *signature;
      if (!ReadArchive((char*)&local + 4, 26)) return 0;
      uint32_t skip = (uint32_t)local.nameLength + local.extraLength;
      // With bit 3 the data's length is found by the search below, so a writer that also
      // put the sizes into the local header must not move the record offset twice.
      uint32_t advance = 30 + skip + ((local.flags & 8) ? 0 : local.compressedSize);
      // A size of 2 GiB or more would move the walk back to a header it has read and
      // round that loop for ever.
      if ((int)advance <= 0) {
        ErrorBox(TEXT_ARCHIVE_DAMAGED);
        state.aborted = 1;
        return 0;
      }
      *recordOffset += advance;
      if (!(local.flags & 8)) {
        if (!SeekArchive((int)(skip + local.compressedSize), SeekFromCurrent)) return 0;
        state.totalBytes += local.uncompressedSize;
        surveyTotal += local.uncompressedSize;
      } else {
        // The sizes follow the data: find the next header and accept the descriptor that
        // ends right before it with a matching compressed size.
        if (!SeekArchive((int)skip, SeekFromCurrent)) return 0;
        uint32_t covered = 0;
        for (;;) {
          int d = FindSignature(*recordOffset + covered, KindCentral, KindLocal, TEXT_NO_DESCRIPTOR);
          if (d < 0) return 0;
          covered += (uint32_t)d;
          if (!SeekArchive(-12, SeekFromCurrent)) return 0;
          if (!ReadArchive(&local.crc, 12)) return 0;
          if (local.compressedSize == covered - 12 || local.compressedSize == covered - 16) break;
          if (!SeekArchive(4, SeekFromCurrent)) return 0;
          covered += 4;
        }
        *recordOffset += covered;
        state.totalBytes += local.uncompressedSize;
        surveyTotal += local.uncompressedSize;
      }
      if (!ReadArchive(signature, 4)) return 0;
      continue;
    }
    if (SignatureIs(*signature, SigCentralFlipped) || SignatureIs(*signature, SigEndFlipped)) return 1;
    if (!SeekArchive(-4, SeekFromCurrent)) return 0;
    int d = FindSignature(*recordOffset, KindCentral, KindLocal, TEXT_NO_FILE_HEADER);
    if (d < 0) return 0;
    *recordOffset += (uint32_t)d;
    if (!ReadArchive(signature, 4)) return 0;
  }
}

// Warns when the destination's drive has less free space than the survey found.
static void CheckFreeSpace() {
  state.destPath[state.destPathLength - 1] = 0;
  EnsureDirectories(state.destPath, 0, 1);
  state.destPath[state.destPathLength - 1] = '\\';
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) ||
      bytesPerSector == 0) {
    return;
  }
  // Fewer free sectors than the data fills, a partial sector counted whole, is the same as
  // fewer free bytes than the data: free sectors x bytes per sector < total. The product is
  // taken in 96 bits from two 32 x 32 multiplications, since free clusters times sectors per
  // cluster already passes 2^32 on a disk with a few TB free (and the stub has no 64-bit
  // division to spare).
  uint64_t available = (uint64_t)freeClusters * sectorsPerCluster;
  uint64_t low = (available & 0xFFFFFFFFu) * bytesPerSector;
  uint64_t high = (available >> 32) * bytesPerSector + (low >> 32);
  uint32_t totalHigh = (uint32_t)(surveyTotal >> 32), totalLow = (uint32_t)surveyTotal;
  int tooLittle = high < totalHigh || (high == totalHigh && (uint32_t)low < totalLow);
  if (tooLittle &&
      MessageBoxA(state.mainWindow, TEXT_NO_SPACE, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    state.aborted = 1;
  }
}

static void SetEntryLabel(const char* path) {
  SendDlgItemMessageA(state.mainWindow, IDC_CURRENT_ENTRY, WM_SETTEXT, 0, (LPARAM)path);
}

static int IsSetupPath(const char* path) {
  int n = TextLength(path);
  if (n < 9 || (n > 9 && path[n - 10] != '\\')) return 0;
  return lstrcmpiA(path + n - 9, "SETUP.EXE") == 0;
}

// Handles one central record; the archive position is free afterwards. Returns 0 when
// the name cannot be had, which ends the pass without the stop question.
static int HandleEntry(CentralEntry* central) {
  int nameLength = central->nameLength;
  char* name = AllocBlock(nameLength + 1);
  if (!name) return 0;
  if (!ReadArchive(name, nameLength)) {
    FreeBlock(name);
    return 0;
  }
  name[nameLength] = 0;
  char* path = BuildEntryPath(name, nameLength);
  if (!path) {
    FreeBlock(name);
    return 0;
  }
  int host = central->versionMadeBy >> 8;
  if (nameLength > 0 && name[nameLength - 1] == '/') {
    SetEntryLabel(path);
    EnsureDirectories(path, 0, 0);
    SetFileAttributesA(path, central->externalAttributes & 0x27);
  } else if ((central->externalAttributes & 8) && (host == 0 || host == 11) && central->compressedSize == 0) {
    // A volume label: nothing to create.
  } else {
    LocalHeader local;
    if (SeekArchive((int)central->localHeaderOffset, SeekFromStart) && ReadArchive(&local, 30)) {
      // An entry refused here does not count: it produced nothing.
      if (!SignatureIs(local.signature, SigLocalFlipped) ||
          centralTotal + central->uncompressedSize > surveyTotal) {
        ErrorBox(TEXT_ARCHIVE_DAMAGED);
        state.aborted = 1;
      } else if (SeekArchive((int)local.nameLength + local.extraLength, SeekFromCurrent)) {
        centralTotal += central->uncompressedSize;
        SetEntryLabel(path);
        ExtractEntry(path, central);
        if (!state.aborted && !state.setupPath && IsSetupPath(path)) {
          state.setupPath = path;
          path = nullptr;
        }
      }
    }
  }
  FreeBlock(name);
  FreeBlock(path);
  return 1;
}

static void CentralPass(uint32_t* signature, uint32_t* recordOffset) {
  CentralEntry central;
  for (;;) {
    if (!PumpMessages()) return;
    if (!SignatureIs(*signature, SigCentralFlipped)) return;
    central.signature = *signature;
    if (!ReadArchive((char*)&central + 4, 42)) return;
    if (!HandleEntry(&central)) return;
    if (state.aborted) {
      if (state.userCancelled) return;
      if (MessageBoxA(state.mainWindow, TEXT_STOP_QUESTION, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) ==
          IDYES) {
        return;
      }
      state.aborted = 0;
      UpdateProgress();
    }
    *recordOffset += 46 + (uint32_t)central.nameLength + central.extraLength + central.commentLength;
    if (!SeekArchive((int)*recordOffset, SeekFromStart) || !ReadArchive(signature, 4)) return;
  }
}

void WalkArchive() {
  HWND progress = CreateDialogParamA(state.instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                     ProgressDialogProc, 0);
  DestroyWindow(state.mainWindow);
  state.mainWindow = progress;
  state.writingEntry = 0;
  state.totalBytes = 0;
  state.doneBytes = 0;
  surveyTotal = 0;
  centralTotal = 0;
  BuildCrcTable();
  char savedDirectory[MAX_PATH];
  char programPath[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, savedDirectory);
  GetModuleFileNameA(nullptr, programPath, MAX_PATH);
  state.archiveFile = CreateFileA(programPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state.archiveFile != INVALID_HANDLE_VALUE) {
    BeginArchive();
    uint32_t signature = 0;
    int found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
    if (found >= 0 && ReadArchive(&signature, 4)) {
      uint32_t recordOffset = (uint32_t)found;
      if (SurveyPass(&signature, &recordOffset) && !state.aborted) {
        CheckFreeSpace();
        if (!state.aborted) {
          CentralPass(&signature, &recordOffset);
          if (!state.aborted && !SignatureIs(signature, SigEndFlipped)) {
            ErrorBox(TEXT_ARCHIVE_DAMAGED);
            state.aborted = 1;
          } else if (!state.aborted && recordOffset + 22 > archiveEnd) {
            // A signed file's certificate table must not overlap the archive it vouches for.
            ErrorBox(TEXT_IMAGE_DAMAGED);
            state.aborted = 1;
          }
        }
      }
    }
    CloseHandle(state.archiveFile);
  }
  SetCurrentDirectoryA(savedDirectory);
}
