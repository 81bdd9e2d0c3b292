// The archive walk: locate, survey the local headers, check the space, extract the
// central directory's entries, confirm the end record.
#include "decode/crc.h"
#include "extract/scan/archive.h"
#include "extract/scan/directory.h"
#include "extract/entry.h"
#include "extract/scan/names.h"
#include "extract/scan/records.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/progress.h"
#include "ui/resource_ids.h"

// Warns when the destination's drive has less free space than the survey found.
static void CheckFreeSpace() {
  state.destPath[state.destPathLength - 1] = 0;
  EnsureDirectories(state.destPath, ProbeFolder);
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
  // A Cancel clicked before the question is answered before it.
  if (tooLittle && PumpNow() &&
      MessageBoxA(state.mainWindow, TEXT_NO_SPACE, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    state.aborted = 1;
  }
}

static int IsSetupPath(const char* path) {
  int n = TextLength(path);
  if (n < SetupNameLength || (n > SetupNameLength && path[n - SetupNameLength - 1] != '\\')) return 0;
  return lstrcmpiA(path + n - SetupNameLength, SETUP_NAME) == 0;
}

// Handles one central record; the archive position is free afterwards. Returns 0 when
// the name cannot be had, which ends the pass without the stop question.
static int HandleEntry(CentralEntry* central) {
  int shownLength, isAnsi;
  char* name = ReadEntryName(central, &shownLength, &isAnsi);
  if (!name) return 0;
  int kind = TakeEntry(central, name, shownLength);
  char* path = nullptr;
  if (kind == EntryFolder || kind == EntryFile) path = BuildEntryPath(ShownName(name, central), shownLength, isAnsi);
  if (path) {
    ShowEntryLabel(path);
    if (kind == EntryFolder) {
      // Whatever stands in the way of a folder that could not be made keeps its attributes;
      // one just made has none, so none need to be set.
      DWORD kept = central->externalAttributes & AttributesKept;
      int made = EnsureDirectories(path, EnsureFolder);
      if (made == 1 || (made && kept)) SetFileAttributesA(path, kept);
    } else {
      ExtractEntry(path, central);
      if (!state.aborted && !state.setupPath && IsSetupPath(path)) {
        state.setupPath = path;
        path = nullptr;
      }
    }
  } else if (kind != EntryVolumeLabel) {
    // Refused before it reached the entry writer (reported): its bytes count as done, as
    // for any entry that failed.
    state.doneBytes += central->uncompressedSize;
  }
  // A failed entry may have deleted the SETUP.EXE found before (the same file once more);
  // what is gone is not offered, and a later one may take its place.
  if (state.aborted && state.setupPath && GetFileAttributesA(state.setupPath) == INVALID_FILE_ATTRIBUTES) {
    FreeBlock(state.setupPath);
    state.setupPath = nullptr;
  }
  FreeBlock(name);
  FreeBlock(path);
  return 1;
}

// Extracts the entries of the directory that DirectoryIsTheOneOthersSee has checked: its
// records end exactly at the end record, so each step stays within it.
static void CentralPass(uint32_t* signature, uint32_t* recordOffset) {
  CentralEntry central;
  for (;;) {
    if (!PumpMessages()) return;
    if (!SignatureIs(*signature, SigCentralFlipped)) return;
    central.signature = *signature;
    if (!ReadArchive((char*)&central + SignatureSize, CentralEntryRest)) return;
    if (!HandleEntry(&central)) return;
    if (state.aborted) {
      ForgetReachedFolder();
      if (state.userCancelled) return;
      ShowProgressNow();
      if (MessageBoxA(state.mainWindow, TEXT_STOP_QUESTION, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) ==
          IDYES) {
        return;
      }
      state.aborted = 0;
      UpdateProgress();
    }
    *recordOffset += CentralEntrySize + (uint32_t)central.nameLength + central.extraLength + central.commentLength;
    if (!ReadArchiveAt(*recordOffset, signature, SignatureSize)) return;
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
  BeginDirectory();
  BuildCrcTable();
  char savedDirectory[MAX_PATH];
  char programPath[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, savedDirectory);
  GetModuleFileNameA(nullptr, programPath, MAX_PATH);
  state.archiveFile = CreateFileA(programPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state.archiveFile == INVALID_HANDLE_VALUE) {
    // Nothing could be read, so nothing was extracted: that is no success.
    ErrorBox(TEXT_NO_ARCHIVE);
    state.aborted = 1;
  } else {
    BeginArchive();
    uint32_t signature = 0;
    int found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
    if (found >= 0 && ReadArchive(&signature, SignatureSize)) {
      uint32_t recordOffset = (uint32_t)found;
      if (SurveyPass(&signature, &recordOffset) && !state.aborted && DirectoryIsTheOneOthersSee()) {
        CheckFreeSpace();
        if (!state.aborted) {
          CentralPass(&signature, &recordOffset);
          if (!state.aborted && !SignatureIs(signature, SigEndFlipped)) Damaged();
        }
      }
    }
    CloseHandle(state.archiveFile);
  }
  EndDirectory();
  SetCurrentDirectoryA(savedDirectory);
  // The dialog stays up as the walk leaves it: with its last entry and bar.
  ShowProgressNow();
}
