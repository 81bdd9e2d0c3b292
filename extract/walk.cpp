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

// The survey's sum without the 32-bit wrap of totalBytes, for the free-space check.
static uint64_t surveyTotal;

// Every local header the survey walked over, in file order, with the size it declares.
// The central pass extracts only entries found here, each at most once and no larger than
// declared here: what the space check saw bounds what is written, and no data is used twice.
// A header at 2 GiB or beyond is not kept: the central pass cannot seek there.
struct SurveyedEntry {
  uint32_t offset;  // UsedFlag set once a central record has taken it
  uint32_t uncompressedSize;
};
constexpr uint32_t UsedFlag = 0x80000000u;
static SurveyedEntry* surveyed;
static int surveyedCount, surveyedRoom;
// Where the survey found the central directory.
static uint32_t centralStart;

static int Damaged() {
  ErrorBox(TEXT_ARCHIVE_DAMAGED);
  state.aborted = 1;
  return 0;
}

// Moves a record offset on by a record's length; a record that would end past what may
// be read is damage (sums are taken in 64 bits, so no length can wrap the offset around).
static int Advance(uint32_t* offset, uint64_t length) {
  uint64_t next = *offset + length;
  if (next > ArchiveLimit()) return Damaged();
  *offset = (uint32_t)next;
  return 1;
}

static int RecordSurveyed(uint32_t offset, uint32_t uncompressedSize) {
  if (offset & UsedFlag) return 1;
  if (surveyedCount == surveyedRoom) {
    int room = surveyedRoom ? surveyedRoom * 2 : 256;
    // Local headers take LocalHeaderSize bytes each, so a file below 4 GiB never needs this many.
    if (room > (1 << 27)) return Damaged();
    SurveyedEntry* grown = (SurveyedEntry*)AllocBlock(room * (int)sizeof(SurveyedEntry));
    if (!grown) return 0;
    CopyBytes(grown, surveyed, surveyedCount * (int)sizeof(SurveyedEntry));
    FreeBlock(surveyed);
    surveyed = grown;
    surveyedRoom = room;
  }
  surveyed[surveyedCount].offset = offset;
  surveyed[surveyedCount].uncompressedSize = uncompressedSize;
  surveyedCount++;
  return 1;
}

// The index of the surveyed header at this offset, or -1.
static int FindSurveyed(uint32_t offset) {
  int low = 0, high = surveyedCount;
  while (low < high) {
    int middle = (low + high) / 2;
    if ((surveyed[middle].offset & ~UsedFlag) < offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < surveyedCount && (surveyed[low].offset & ~UsedFlag) == offset ? low : -1;
}

// Sums the uncompressed sizes of the local entries and stops on the first central header
// or end record. Returns 0 when the walk must end (reported, or cancelled).
static int SurveyPass(uint32_t* signature, uint32_t* recordOffset) {
  LocalHeader local;
  for (;;) {
    if (!PumpMessages()) return 0;
    if (SignatureIs(*signature, SigLocalFlipped)) {
      uint32_t headerOffset = *recordOffset;
      local.signature = *signature;
      if (!ReadArchive((char*)&local + SignatureSize, LocalHeaderRest)) return 0;
      uint32_t skip = (uint32_t)local.nameLength + local.extraLength;
      // With bit 3 the data's length is found by the search below, so a writer that also
      // put the sizes into the local header must not move the record offset twice.
      uint64_t data = (local.flags & FlagDescriptor) ? 0 : local.compressedSize;
      if (!Advance(recordOffset, LocalHeaderSize + (uint64_t)skip + data)) return 0;
      if (!(local.flags & FlagDescriptor)) {
        // To the byte after the data. Absolute: the relative distance would not fit 31 bits
        // for a large size, and no offset at 2 GiB or beyond can be reached anyway.
        if (!SeekArchive((int)*recordOffset, SeekFromStart)) return 0;
      } else {
        // The sizes follow the data: find the next header and accept the descriptor that
        // ends right before it with a matching compressed size.
        if (!SeekArchive((int)skip, SeekFromCurrent)) return 0;
        uint32_t covered = 0;
        for (;;) {
          int d = FindSignature(*recordOffset + covered, KindCentral, KindLocal, TEXT_NO_DESCRIPTOR);
          if (d < 0) return 0;
          covered += (uint32_t)d;
          if (!SeekArchive(-DescriptorFieldsSize, SeekFromCurrent)) return 0;
          if (!ReadArchive(&local.crc, DescriptorFieldsSize)) return 0;
          if (local.compressedSize == covered - DescriptorFieldsSize || local.compressedSize == covered - DescriptorSize) {
            break;
          }
          if (!SeekArchive(SignatureSize, SeekFromCurrent)) return 0;
          covered += SignatureSize;
        }
        *recordOffset += covered;
      }
      state.totalBytes += local.uncompressedSize;
      surveyTotal += local.uncompressedSize;
      if (!RecordSurveyed(headerOffset, local.uncompressedSize)) return 0;
      if (!ReadArchive(signature, SignatureSize)) return 0;
      continue;
    }
    if (SignatureIs(*signature, SigCentralFlipped) || SignatureIs(*signature, SigEndFlipped)) {
      centralStart = *recordOffset;
      return 1;
    }
    if (!SeekArchive(-SignatureSize, SeekFromCurrent)) return 0;
    int d = FindSignature(*recordOffset, KindCentral, KindLocal, TEXT_NO_FILE_HEADER);
    if (d < 0) return 0;
    *recordOffset += (uint32_t)d;
    if (!ReadArchive(signature, SignatureSize)) return 0;
  }
}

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
  if (tooLittle &&
      MessageBoxA(state.mainWindow, TEXT_NO_SPACE, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    state.aborted = 1;
  }
}

static int IsSetupPath(const char* path) {
  int n = TextLength(path);
  if (n < 9 || (n > 9 && path[n - 10] != '\\')) return 0;
  return lstrcmpiA(path + n - 9, "SETUP.EXE") == 0;
}

// Takes the surveyed header that a central record names for extraction: it must be one
// the survey walked over and no record took before, declare no less than the record, and
// its data must end before the next header. Leaves the file on the entry's data.
static int TakeLocalHeader(const CentralEntry* central) {
  uint32_t offset = central->localHeaderOffset;
  int index = FindSurveyed(offset);
  if (index < 0 || (surveyed[index].offset & UsedFlag) ||
      central->uncompressedSize > surveyed[index].uncompressedSize) {
    return Damaged();
  }
  LocalHeader local;
  if (!SeekArchive((int)offset, SeekFromStart) || !ReadArchive(&local, LocalHeaderSize)) return 0;
  if (!SignatureIs(local.signature, SigLocalFlipped)) return Damaged();
  uint32_t regionEnd = index + 1 < surveyedCount ? surveyed[index + 1].offset & ~UsedFlag : centralStart;
  uint64_t dataStart = (uint64_t)offset + LocalHeaderSize + local.nameLength + local.extraLength;
  if (dataStart + central->compressedSize > regionEnd) return Damaged();
  if (!SeekArchive((int)local.nameLength + local.extraLength, SeekFromCurrent)) return 0;
  surveyed[index].offset |= UsedFlag;
  return 1;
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
    ShowEntryLabel(path);
    // Whatever stands in the way of a folder that could not be made keeps its attributes.
    if (EnsureDirectories(path, EnsureFolder)) SetFileAttributesA(path, central->externalAttributes & AttributesKept);
  } else if ((central->externalAttributes & AttributeVolumeLabel) && (host == HostMsDos || host == HostNtfs) &&
             central->compressedSize == 0) {
    // A volume label: nothing to create.
  } else if (TakeLocalHeader(central)) {
    ShowEntryLabel(path);
    ExtractEntry(path, central);
    if (!state.aborted && !state.setupPath && IsSetupPath(path)) {
      state.setupPath = path;
      path = nullptr;
    }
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

// Returns the number of central records read, counted modulo 2^16 as the end record does.
static uint32_t CentralPass(uint32_t* signature, uint32_t* recordOffset) {
  CentralEntry central;
  uint32_t handled = 0;
  for (;;) {
    if (!PumpMessages()) return handled;
    if (!SignatureIs(*signature, SigCentralFlipped)) return handled;
    central.signature = *signature;
    if (!ReadArchive((char*)&central + SignatureSize, CentralEntryRest)) return handled;
    handled++;
    if (!HandleEntry(&central)) return handled;
    if (state.aborted) {
      if (state.userCancelled) return handled;
      ShowProgressNow();
      if (MessageBoxA(state.mainWindow, TEXT_STOP_QUESTION, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) ==
          IDYES) {
        return handled;
      }
      state.aborted = 0;
      UpdateProgress();
    }
    if (!Advance(recordOffset, CentralEntrySize + (uint64_t)central.nameLength + central.extraLength + central.commentLength) ||
        !SeekArchive((int)*recordOffset, SeekFromStart) || !ReadArchive(signature, SignatureSize)) {
      return handled;
    }
  }
}

constexpr uint32_t NoSignature = 0xFFFFFFFFu;

// Where the last end record signature between `from` and the end of what may be read
// begins; NoSignature when there is none or the reading failed (reported).
static uint32_t LastEndSignature(uint32_t from) {
  uint32_t limit = ArchiveLimit(), last = 0, found = NoSignature;
  if (!SeekArchive((int)from, SeekFromStart)) return found;
  uint8_t buffer[1024];
  while (from < limit) {
    int n = limit - from < sizeof buffer ? (int)(limit - from) : (int)sizeof buffer;
    if (!ReadArchive(buffer, n)) return NoSignature;
    for (int i = 0; i < n; i++) {
      last = (last >> 8) | ((uint32_t)buffer[i] << 24);
      if (SignatureIs(last, SigEndFlipped)) found = from + (uint32_t)i - (SignatureSize - 1);
    }
    from += (uint32_t)n;
  }
  return found;
}

// Other tools find the central directory through the file's last end record. When a whole
// one stands within reach of the end and names another directory than the survey reached,
// they would show another archive than the one the walk would extract: nothing is. Without
// such a record the end check after the pass tells what is wrong. Leaves the file right
// behind the first directory record's signature, as the survey did.
static int DirectoryIsTheOneOthersSee() {
  uint32_t limit = ArchiveLimit();
  // An end record with its comment takes at most 22 + 65,535 bytes.
  const uint32_t reach = EndRecordSize + 0xFFFF;
  uint32_t end = LastEndSignature(limit - centralStart > reach ? limit - reach : centralStart);
  if (state.aborted) return 0;
  if (end != NoSignature && (uint64_t)end + EndRecordSize <= limit) {
    uint32_t named = 0;
    if (!SeekArchive((int)(end + __builtin_offsetof(EndRecord, centralOffset)), SeekFromStart) ||
        !ReadArchive(&named, 4)) {
      return 0;
    }
    if (named != centralStart) return Damaged();
  }
  return SeekArchive((int)(centralStart + SignatureSize), SeekFromStart);
}

// The end record (its signature read at recordOffset) must be whole and agree with the
// pass: its counts are the records handled, its directory the one that was read, and it is
// the archive's last: other tools find the directory through the last end record, so a
// record that disagreed would let them show another archive than the one extracted.
static void CheckEndRecord(uint32_t recordOffset, uint32_t handled) {
  EndRecord end;
  // A signed file's certificate table must not overlap the archive it vouches for.
  if ((uint64_t)recordOffset + EndRecordSize > archiveEnd) {
    ErrorBox(TEXT_IMAGE_DAMAGED);
    state.aborted = 1;
    return;
  }
  if (!ReadArchive((char*)&end + SignatureSize, EndRecordSize - SignatureSize)) return;
  uint32_t count = handled & 0xFFFF;
  if (end.entriesHere != count || end.entriesTotal != count || end.centralOffset != centralStart ||
      end.centralSize != recordOffset - centralStart ||
      (uint64_t)recordOffset + EndRecordSize + end.commentLength > ArchiveLimit() ||
      LastEndSignature(recordOffset + EndRecordSize) != NoSignature) {
    if (!state.aborted) Damaged();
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
  surveyed = nullptr;
  surveyedCount = surveyedRoom = 0;
  centralStart = 0;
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
          uint32_t handled = CentralPass(&signature, &recordOffset);
          if (!state.aborted && !SignatureIs(signature, SigEndFlipped)) {
            Damaged();
          } else if (!state.aborted) {
            CheckEndRecord(recordOffset, handled);
          }
        }
      }
    }
    CloseHandle(state.archiveFile);
  }
  FreeBlock(surveyed);
  surveyed = nullptr;
  SetCurrentDirectoryA(savedDirectory);
  // The dialog stays up as the walk leaves it: with its last entry and bar.
  ShowProgressNow();
}
