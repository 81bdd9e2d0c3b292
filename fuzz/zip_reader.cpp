// The reader follows the format description's own road into an archive, the one ordinary
// unpackers take: end record from the end, then the central directory it names. It is
// strict about the structure (a directory that does not fill the space up to the end record
// exactly, or holds fewer records than the end record counts, is refused) and lenient about
// the entries themselves, which it only lists.
#include "fuzz/zip_reader.h"

namespace fuzz {
namespace {

constexpr uint32_t EndSignature = 0x06054B50, CentralSignature = 0x02014B50, LocalSignature = 0x04034B50;
constexpr size_t EndSize = 22, CentralSize = 46, LocalSize = 30;

uint32_t Get16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

Listing Refused(const std::string& why) {
  Listing listing;
  listing.refusal = why;
  return listing;
}

}  // namespace

Listing ReadZipListing(const uint8_t* data, size_t size) {
  if (size < EndSize) return Refused("shorter than an end record");
  // The end record is the last one in the file that is whole, its comment included; its
  // comment is at most 65,535 bytes, so it starts no further back than that from the end.
  size_t end = SIZE_MAX;
  size_t lowest = size - EndSize > 65535 ? size - EndSize - 65535 : 0;
  for (size_t p = size - EndSize + 1; p-- > lowest;) {
    if (Get32(data + p) == EndSignature && p + EndSize + Get16(data + p + 20) <= size) {
      end = p;
      break;
    }
  }
  if (end == SIZE_MAX) return Refused("no whole end record");
  const uint8_t* e = data + end;
  // The disk numbers are not read: a single file is the one disk, whatever they say.
  uint32_t onDisk = Get16(e + 8), total = Get16(e + 10);
  uint64_t directorySize = Get32(e + 12), directoryOffset = Get32(e + 16);
  if (onDisk == 0xFFFF || total == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    return Refused("Zip64");
  }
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
    uint64_t local = entry.localOffset;
    entry.localHeaderFound = local + LocalSize <= size && Get32(data + local) == LocalSignature;
    listing.entries.push_back(entry);
    p = next;
  }
  if (p != end) return Refused("directory holds more than its records");
  listing.accepted = true;
  return listing;
}

}  // namespace fuzz
