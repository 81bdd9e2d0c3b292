// The archive as other tools see it, checked before anything is written.
#include "extract/scan/directory.h"

#include "decode/crc.h"
#include "decode/window.h"
#include "extract/scan/archive.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"

uint64_t surveyTotal;
uint32_t centralStart;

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

void BeginDirectory() {
  surveyTotal = 0;
  surveyed = nullptr;
  surveyedCount = surveyedRoom = 0;
  centralStart = 0;
}

void EndDirectory() {
  FreeBlock(surveyed);
  surveyed = nullptr;
}

int Damaged() {
  ErrorBox(TEXT_ARCHIVE_DAMAGED);
  state.aborted = 1;
  return 0;
}

// Little-endian fields in a byte buffer, as the processor reads them.
static uint32_t Get32(const uint8_t* p) {
  uint32_t value;
  __builtin_memcpy(&value, p, 4);
  return value;
}
static int Get16(const uint8_t* p) {
  uint16_t value;
  __builtin_memcpy(&value, p, 2);
  return value;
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

// The data of the extra field `tag` and its length, or null.
static const uint8_t* FindExtra(const uint8_t* extra, int length, int tag, int* size) {
  while (length >= 4) {
    int fieldSize = Get16(extra + 2);
    if (fieldSize > length - 4) return nullptr;
    if (Get16(extra) == tag) {
      *size = fieldSize;
      return extra + 4;
    }
    extra += 4 + fieldSize;
    length -= 4 + fieldSize;
  }
  return nullptr;
}

// A Zip64 field (tag 1) that gives both sizes, each below 4 GiB, or null.
static const uint8_t* Zip64Sizes(const uint8_t* extra, int length) {
  int size = 0;
  const uint8_t* field = FindExtra(extra, length, 1, &size);
  return field && size >= 16 && !(Get32(field + 4) | Get32(field + 12)) ? field : nullptr;
}

// Zip64's markers in place of a local header's sizes: the sizes are those of its Zip64
// field, as other tools read them (the central record must then give the same, see
// SizesAgree). Read through the ring, which holds no entry's history yet; the survey seeks
// to the data's end from the start of the file afterwards.
static int TakeZip64Sizes(LocalHeader* local, int skip) {
  if (skip > WindowSize) return Damaged();
  if (!ReadArchive(window.windowBytes, skip)) return 0;
  const uint8_t* field = Zip64Sizes(window.windowBytes + local->nameLength, local->extraLength);
  if (!field) return Damaged();
  local->uncompressedSize = Get32(field);
  local->compressedSize = Get32(field + 8);
  return 1;
}

int SurveyPass(uint32_t* signature, uint32_t* recordOffset) {
  LocalHeader local;
  for (;;) {
    if (!PumpMessages()) return 0;
    if (SignatureIs(*signature, SigLocalFlipped)) {
      uint32_t headerOffset = *recordOffset;
      local.signature = *signature;
      if (!ReadArchive((char*)&local + SignatureSize, LocalHeaderRest)) return 0;
      uint32_t skip = (uint32_t)local.nameLength + local.extraLength;
      if (!(local.flags & FlagDescriptor) && local.compressedSize == 0xFFFFFFFFu && !TakeZip64Sizes(&local, (int)skip)) {
        return 0;
      }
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

constexpr uint32_t NoSignature = 0xFFFFFFFFu;

// Where the last end record signature between `from` and `limit` begins; NoSignature when
// there is none or the reading failed (reported). Reads through the ring, which holds no
// entry's history yet; DirectoryIsTheOneOthersSee clears it after each use, since the first
// entry takes it for zeros.
static uint32_t LastEndSignature(uint32_t from, uint32_t limit) {
  uint32_t last = 0, found = NoSignature;
  if (!SeekArchive((int)from, SeekFromStart)) return found;
  while (from < limit) {
    int n = limit - from < (uint32_t)WindowSize ? (int)(limit - from) : WindowSize;
    if (!ReadArchive(window.windowBytes, n)) return NoSignature;
    for (int i = 0; i < n; i++) {
      last = (last >> 8) | ((uint32_t)window.windowBytes[i] << 24);
      if (SignatureIs(last, SigEndFlipped)) found = from + (uint32_t)i - (SignatureSize - 1);
    }
    from += (uint32_t)n;
  }
  return found;
}

// Whether the central records from the survey's directory on are `count` records that end
// exactly at `end`; 0 after a reported failure. Reads in ring-sized pieces: one call for
// many records.
static int RecordsEndAt(uint32_t end, uint32_t count) {
  uint32_t offset = centralStart, bufferStart = 0, buffered = 0, found = 0;
  while (offset != end) {
    if ((uint64_t)offset + CentralEntrySize > (uint64_t)bufferStart + buffered) {
      uint32_t n = end - offset < (uint32_t)WindowSize ? end - offset : (uint32_t)WindowSize;
      if (n < (uint32_t)CentralEntrySize) return Damaged();
      if (!ReadArchiveAt(offset, window.windowBytes, (int)n)) return 0;
      bufferStart = offset;
      buffered = n;
    }
    const CentralEntry* record = (const CentralEntry*)(window.windowBytes + (offset - bufferStart));
    uint64_t next = (uint64_t)offset + CentralEntrySize + record->nameLength + record->extraLength +
                    record->commentLength;
    // Zip64's markers in a record send other tools to its Zip64 field, which the stub does
    // not read.
    if (!SignatureIs(record->signature, SigCentralFlipped) || next > end ||
        record->compressedSize == 0xFFFFFFFFu || record->uncompressedSize == 0xFFFFFFFFu) {
      return Damaged();
    }
    offset = (uint32_t)next;
    found++;
  }
  return found == count ? 1 : Damaged();
}

int DirectoryIsTheOneOthersSee() {
  // Other tools search back from the end of the whole file, across a signed file's
  // certificate table, for the last end record within reach of a maximal comment, and read
  // the directory it names. Ours must be that record, so the scan lifts the table's bound:
  // any end signature from the table on would be theirs, not ours.
  uint32_t tableStart = archiveEnd;
  archiveEnd = 0xFFFFFFFFu;
  uint32_t fileSize = ArchiveSize();
  const uint32_t reach = EndRecordSize + 0xFFFF;
  uint32_t end = NoSignature;
  if (!state.aborted) end = LastEndSignature(fileSize > reach ? fileSize - reach : 0, fileSize);
  archiveEnd = tableStart;
  __builtin_memset(window.windowBytes, 0, WindowSize);
  if (state.aborted) return 0;
  EndRecord record;
  if (end == NoSignature || (uint64_t)end + EndRecordSize > ArchiveLimit()) return Damaged();
  if (!ReadArchiveAt(end, &record, EndRecordSize)) return 0;
  // One disk, the directory that the survey reached and that ends at this record, and the
  // comment within the archive.
  if (record.diskNumber != 0 || record.centralDisk != 0 || record.centralOffset != centralStart ||
      (uint64_t)record.centralOffset + record.centralSize != end || record.entriesHere != record.entriesTotal ||
      (uint64_t)end + EndRecordSize + record.commentLength > ArchiveLimit()) {
    return Damaged();
  }
  // A Zip64 locator in front of the record would make other tools read the directory its
  // Zip64 end record names instead.
  if (end >= 20) {
    uint32_t locator = 0;
    if (!ReadArchiveAt(end - 20, &locator, SignatureSize)) return 0;
    if (SignatureIs(locator, SigZip64LocatorFlipped)) return Damaged();
  }
  int ours = RecordsEndAt(end, record.entriesHere);
  __builtin_memset(window.windowBytes, 0, WindowSize);
  return ours && SeekArchive((int)(centralStart + SignatureSize), SeekFromStart);
}

// Code page 1252's characters at 0x80 to 0x9F, which Unicode has elsewhere; 0 where the
// code page has none.
static const uint16_t ansiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// UTF-8 to code page 1252; the length written, or -1 for bytes that are not UTF-8 (an
// overlong form included, which could spell a separator) or a character the code page
// lacks. Every character of 1252 lies below U+10000, so four-byte forms are refused whole.
static int Utf8ToAnsi(const uint8_t* text, int length, char* out) {
  int n = 0;
  for (int i = 0; i < length;) {
    uint32_t c = text[i++];
    if (c >= 0x80) {
      if (c < 0xC2 || c >= 0xF0) return -1;
      int more = c >= 0xE0 ? 2 : 1;
      // Below 0xA0 the code page has nothing beyond ASCII; a three-byte form below 0x800 is
      // overlong.
      uint32_t least = more == 2 ? 0x800 : 0xA0;
      c &= 0x1F >> (more - 1);
      if (length - i < more) return -1;
      for (; more > 0; more--) {
        uint32_t b = text[i++];
        if ((b & 0xC0) != 0x80) return -1;
        c = c << 6 | (b & 0x3F);
      }
      if (c < least) return -1;
      if (c > 0xFF) {
        int k = 0;
        while (k < 32 && ansiHigh[k] != c) k++;
        if (k == 32) return -1;
        c = 0x80 + (uint32_t)k;
      }
    }
    out[n++] = (char)c;
  }
  return n;
}

char* ReadEntryName(const CentralEntry* central, int* shownLength, int* isAnsi) {
  int nameLength = central->nameLength, extraLength = central->extraLength;
  char* block = AllocBlock(nameLength + extraLength + MaxInt(nameLength, extraLength) + 1);
  if (!block) return nullptr;
  if (!ReadArchive(block, nameLength + extraLength)) {
    FreeBlock(block);
    return nullptr;
  }
  char* shown = ShownName(block, central);
  // The name unzip and 7-Zip show: the name itself as UTF-8 when the record says so, else
  // Info-ZIP's Unicode path field when it belongs to this name (version 1, the CRC of the
  // name as stored), else the OEM name.
  const uint8_t* utf8 = nullptr;
  int utf8Length = 0, size = 0;
  if (central->flags & FlagUtf8) {
    utf8 = (const uint8_t*)block;
    utf8Length = nameLength;
  } else {
    const uint8_t* field = FindExtra((const uint8_t*)block + nameLength, extraLength, 0x7075, &size);
    if (field && size >= 5 && field[0] == 1) {
      CrcReset();
      CrcFold((const uint8_t*)block, nameLength);
      if (Get32(field + 1) == CrcResult()) {
        utf8 = field + 5;
        utf8Length = size - 5;
      }
    }
  }
  *isAnsi = utf8 != nullptr;
  int length = nameLength;
  if (utf8) {
    length = Utf8ToAnsi(utf8, utf8Length, shown);
  } else {
    CopyBytes(shown, block, nameLength);
  }
  *shownLength = length;
  if (length < 0) {
    ErrorBox(TEXT_WRITE_FAILED);
    state.aborted = 1;
    length = 0;
  }
  shown[length] = 0;
  return block;
}

// Where the CRC and sizes precede the data the local header must carry the record's: as
// they are, or as Zip64's markers with its extra field holding the same sizes.
static int SizesAgree(const LocalHeader* local, const CentralEntry* central, const uint8_t* extra) {
  if (local->flags & FlagDescriptor) return 1;
  if (local->crc != central->crc) return 0;
  if (local->compressedSize == central->compressedSize && local->uncompressedSize == central->uncompressedSize) {
    return 1;
  }
  const uint8_t* field = Zip64Sizes(extra, local->extraLength);
  return local->compressedSize == 0xFFFFFFFFu && local->uncompressedSize == 0xFFFFFFFFu && field &&
         Get32(field) == central->uncompressedSize && Get32(field + 8) == central->compressedSize;
}

int TakeLocalHeader(const CentralEntry* central, const char* name) {
  uint32_t offset = central->localHeaderOffset;
  int index = FindSurveyed(offset);
  if (index < 0 || (surveyed[index].offset & UsedFlag) ||
      central->uncompressedSize > surveyed[index].uncompressedSize) {
    return Damaged();
  }
  LocalHeader local;
  if (!ReadArchiveAt(offset, &local, LocalHeaderSize)) return 0;
  // A reader that streams the local headers sees their names and methods: they must be the
  // ones the directory shows.
  if (!SignatureIs(local.signature, SigLocalFlipped) || local.nameLength != central->nameLength ||
      local.method != central->method || local.flags != central->flags) {
    return Damaged();
  }
  int rest = local.nameLength + local.extraLength;
  char* header = AllocBlock(rest + 1);
  if (!header) return 0;
  int read = ReadArchive(header, rest);
  int agrees = read && SizesAgree(&local, central, (const uint8_t*)header + local.nameLength);
  for (int i = 0; agrees && i < local.nameLength; i++) agrees = header[i] == name[i];
  FreeBlock(header);
  if (!read) return 0;
  if (!agrees) return Damaged();
  uint32_t regionEnd = index + 1 < surveyedCount ? surveyed[index + 1].offset & ~UsedFlag : centralStart;
  uint64_t dataStart = (uint64_t)offset + LocalHeaderSize + rest;
  if (dataStart + central->compressedSize > regionEnd) return Damaged();
  surveyed[index].offset |= UsedFlag;
  return 1;
}

int TakeEntry(const CentralEntry* central, const char* name, int shownLength) {
  if (shownLength < 0) return EntryRefused;
  const char* shown = ShownName((char*)name, central);
  int isFolder = shownLength > 0 && shown[shownLength - 1] == '/';
  int host = central->versionMadeBy >> 8;
  if (!isFolder && (central->externalAttributes & AttributeVolumeLabel) && (host == HostMsDos || host == HostNtfs) &&
      central->compressedSize == 0) {
    return EntryVolumeLabel;
  }
  // A folder's local header must agree with its record too: a reader that streams the
  // local headers would show what that one says.
  if (!TakeLocalHeader(central, name)) return EntryRefused;
  return isFolder ? EntryFolder : EntryFile;
}
