// The reader follows the format description's own road into an archive, the one ordinary
// unpackers take: end record from the end, then the central directory it names. It is
// strict about the structure, and refuses wherever two readers could honestly disagree on
// what the archive holds:
//   - it takes the last whole end record within 22 + 65,535 bytes of the file's end, as
//     the tools search back from there; a file's trailing bytes (a signature, junk) are no
//     bar, but an end signature anywhere behind the record's first byte (in its comment, or
//     straddling its own fields) is a second answer to "where does the archive end";
//   - a Zip64 locator in front of the end record, or a Zip64 end record in front of that
//     place, is one zipfile and unzip follow to another directory than the 32-bit fields
//     name; sentinel values in the end record are Zip64 as well;
//   - the directory must start where the end record says, fill the space up to it exactly
//     and hold as many records as it counts (a tool that corrects the offsets by the
//     difference would read other bytes than one that does not);
//   - disk numbers must be 0.
// It is lenient about the entries themselves, which it only lists, with the local header
// each names and whether the two agree.
#include "fuzz/zip_reader.h"

namespace fuzz {
namespace {

constexpr uint32_t EndSignature = 0x06054B50, CentralSignature = 0x02014B50, LocalSignature = 0x04034B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr size_t EndSize = 22, CentralSize = 46, LocalSize = 30, Zip64LocatorSize = 20;
constexpr size_t MaxComment = 65535;
constexpr uint16_t Utf8Flag = 0x0800, DescriptorFlag = 0x0008;
constexpr uint16_t UnicodePathTag = 0x7075;

uint32_t Get16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

Listing Refused(const std::string& why) {
  Listing listing;
  listing.refusal = why;
  return listing;
}

// CRC-32 as ZIP defines it (reflected polynomial 0xEDB88320), bit by bit: names are short.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Code page 850's upper half as Unicode code points.
constexpr uint16_t Cp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// The UTF-8 name of the first Unicode path field of `extra` that is version 1 and carries
// the CRC-32 of the record's name bytes; false when there is none. A field whose size runs
// past the extra ends the walk, as the fields behind it have no place.
bool UnicodePath(const uint8_t* extra, size_t length, const std::string& name, std::string& path) {
  size_t p = 0;
  while (p + 4 <= length) {
    uint32_t tag = Get16(extra + p), size = Get16(extra + p + 2);
    if (p + 4 + size > length) break;
    const uint8_t* field = extra + p + 4;
    if (tag == UnicodePathTag && size >= 5 && field[0] == 1 &&
        Get32(field + 1) == Crc32((const uint8_t*)name.data(), name.size())) {
      path.assign((const char*)field + 5, size - 5);
      return true;
    }
    p += 4 + size;
  }
  return false;
}

// The local header at the entry's offset, and whether it is the central record's.
void ReadLocal(const uint8_t* data, size_t size, ListedEntry& entry) {
  uint64_t local = entry.localOffset;
  if (local + LocalSize > size || Get32(data + local) != LocalSignature) return;
  const uint8_t* l = data + local;
  uint32_t nameLength = Get16(l + 26), extraLength = Get16(l + 28);
  if (local + LocalSize + nameLength + extraLength > size) return;
  entry.localHeaderFound = true;
  entry.dataOffset = local + LocalSize + nameLength + extraLength;
  LocalFields& f = entry.local;
  f.flags = (uint16_t)Get16(l + 6);
  f.method = (uint16_t)Get16(l + 8);
  f.crc = Get32(l + 14);
  f.compressedSize = Get32(l + 18);
  f.uncompressedSize = Get32(l + 22);
  f.name.assign((const char*)l + LocalSize, nameLength);
  entry.localAgrees = f.name == entry.name && f.method == entry.method && f.flags == entry.flags &&
                      ((entry.flags & DescriptorFlag) ||
                       (f.crc == entry.crc && f.compressedSize == entry.compressedSize &&
                        f.uncompressedSize == entry.uncompressedSize));
}

}  // namespace

std::string Cp850ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) AppendUtf8(out, c < 0x80 ? c : Cp850High[c - 0x80]);
  return out;
}

bool IsWellFormedUtf8(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = (unsigned char)text[i];
    int more;
    uint32_t code, lowest;
    if (c < 0x80) {
      i++;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, code = c & 0x1F, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, code = c & 0x0F, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, code = c & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    for (int k = 1; k <= more; k++) {
      if (i + (size_t)k >= n) return false;
      unsigned char d = (unsigned char)text[i + (size_t)k];
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += (size_t)more + 1;
  }
  return true;
}

Listing ReadZipListing(const uint8_t* data, size_t size) {
  // Offsets are 32 bits: of a larger file a 32-bit reader sees another file than the tools.
  if ((uint64_t)size >= 0x100000000ull) return Refused("4 GiB or more");
  if (size < EndSize) return Refused("shorter than an end record");
  // The end record is the last one in the file that is whole, its comment included; its
  // comment is at most 65,535 bytes, so it starts no further back than that from the end.
  size_t end = SIZE_MAX;
  size_t lowest = size - EndSize > MaxComment ? size - EndSize - MaxComment : 0;
  for (size_t p = size - EndSize + 1; p-- > lowest;) {
    if (Get32(data + p) == EndSignature && p + EndSize + Get16(data + p + 20) <= size) {
      end = p;
      break;
    }
  }
  if (end == SIZE_MAX) return Refused("no whole end record");
  // A reader that takes the last signature, whole or not, stops at another one.
  for (size_t q = end + 1; q + 4 <= size; q++) {
    if (Get32(data + q) == EndSignature) return Refused("another end signature behind the end record");
  }
  const uint8_t* e = data + end;
  // Readers find a Zip64 end record through its locator only: one without a locator is
  // just bytes (zipfile, unzip, bsdtar and 7-Zip list such a file as it is).
  if (end >= Zip64LocatorSize && Get32(data + end - Zip64LocatorSize) == Zip64LocatorSignature) {
    return Refused("Zip64 records in front of the end record");
  }
  uint32_t thisDisk = Get16(e + 4), directoryDisk = Get16(e + 6);
  uint32_t onDisk = Get16(e + 8), total = Get16(e + 10);
  uint64_t directorySize = Get32(e + 12), directoryOffset = Get32(e + 16);
  if (onDisk == 0xFFFF || total == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    return Refused("Zip64");
  }
  if (thisDisk != 0 || directoryDisk != 0) return Refused("disk numbers other than 0");
  if (onDisk != total) return Refused("entries on other disks");
  // Nothing may lie between the directory and the end record (a Zip64 record or a digital
  // signature would; neither is read here).
  if (directoryOffset + directorySize != end) return Refused("directory does not end at the end record");

  Listing listing;
  uint64_t p = directoryOffset;
  for (uint32_t i = 0; i < total; i++) {
    if (p + CentralSize > end) return Refused("central record past the directory");
    const uint8_t* c = data + p;
    if (Get32(c) != CentralSignature) return Refused("not a central record where one belongs");
    ListedEntry entry;
    entry.versionMadeBy = (uint16_t)Get16(c + 4);
    entry.flags = (uint16_t)Get16(c + 8);
    entry.method = (uint16_t)Get16(c + 10);
    entry.crc = Get32(c + 16);
    entry.compressedSize = Get32(c + 20);
    entry.uncompressedSize = Get32(c + 24);
    uint32_t nameLength = Get16(c + 28), extraLength = Get16(c + 30), commentLength = Get16(c + 32);
    entry.externalAttributes = Get32(c + 38);
    entry.localOffset = Get32(c + 42);
    uint64_t next = p + CentralSize + nameLength + extraLength + commentLength;
    if (next > end) return Refused("central record past the directory");
    entry.name.assign((const char*)c + CentralSize, nameLength);
    std::string path;
    if (entry.flags & Utf8Flag) {
      entry.nameSource = NameSource::Utf8Flag;
      entry.shownName = entry.name;
    } else if (UnicodePath(c + CentralSize + nameLength, extraLength, entry.name, path)) {
      entry.nameSource = NameSource::UnicodePathField;
      entry.shownName = path;
    } else {
      entry.shownName = Cp850ToUtf8(entry.name);
    }
    entry.shownNameValid = IsWellFormedUtf8(entry.shownName);
    ReadLocal(data, size, entry);
    listing.entries.push_back(entry);
    p = next;
  }
  if (p != end) return Refused("directory holds more than its records");
  listing.accepted = true;
  listing.endRecord = end;
  return listing;
}

}  // namespace fuzz
