// Follows the PE headers to the resource directory, down its three levels (type, name,
// language) to the version resource, and reads the fixed part behind its key. Every read
// is checked against the image's end: the bytes in front of an archive may be anything.
#include "builder/stub_version.h"

#include <algorithm>

#include "builder/input_file.h"
#include "extract/scan/pe_layout.h"

namespace stubversion {

namespace {

constexpr uint32_t ResourceTypeVersion = 16;
constexpr uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t SubdirectoryBit = 0x80000000u;
// How much of the front the version is looked for in: far more than any stub of ours.
constexpr uint64_t FrontReach = 1 << 20;

struct Image {
  const std::vector<uint8_t>& bytes;

  bool Has(uint64_t at, uint64_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
  uint32_t Get16(uint64_t at) const { return Has(at, 2) ? bytes[at] | bytes[at + 1] << 8 : 0; }
  uint32_t Get32(uint64_t at) const { return Get16(at) | Get16(at + 2) << 16; }
};

// File offset of `count` bytes at `rva`, or -1 when no section holds them in the file.
int64_t FileOffset(const Image& image, uint32_t sectionTable, uint32_t sections, uint32_t rva, uint32_t count) {
  for (uint32_t i = 0; i < sections; i++) {
    uint64_t header = sectionTable + (uint64_t)PeSectionHeaderSize * i;
    uint32_t start = image.Get32(header + PeSectionAddressAt), rawSize = image.Get32(header + PeSectionRawSizeAt),
             raw = image.Get32(header + PeSectionRawAt);
    if (rva >= start && rva - start <= rawSize && count <= rawSize - (rva - start) &&
        image.Has((uint64_t)raw + (rva - start), count))
      return (int64_t)raw + (rva - start);
  }
  return -1;
}

// The first entry of the resource directory at `directory` (offset into the resource
// section) whose id is `id`, or any first entry when `id` is -1; its target, or -1.
int64_t Entry(const Image& image, uint64_t section, uint64_t sectionSize, uint32_t directory, int64_t id) {
  if (!image.Has(section + directory, 16) || directory + 16ull > sectionSize) return -1;
  uint32_t count = image.Get16(section + directory + 12) + image.Get16(section + directory + 14);
  for (uint32_t i = 0; i < count; i++) {
    uint64_t entry = section + directory + 16 + 8ull * i;
    if (!image.Has(entry, 8) || entry + 8 > section + sectionSize) return -1;
    if (id < 0 || image.Get32(entry) == (uint32_t)id) return image.Get32(entry + 4);
  }
  return -1;
}

}  // namespace

std::string Read(const std::vector<uint8_t>& bytes) {
  Image image{bytes};
  if (!image.Has(0, PeMzHeaderSize) || bytes[0] != 'M' || bytes[1] != 'Z') return "";
  uint32_t pe = image.Get32(PeHeaderPointerAt);
  if (!image.Has(pe, PeOptionalHeaderAt) || image.Get32(pe) != PeSignature) return "";
  uint32_t sections = image.Get16(pe + PeSectionCountAt), optional = pe + PeOptionalHeaderAt;
  uint32_t sectionTable = optional + image.Get16(pe + PeOptionalHeaderSizeAt);
  // PE32 only: the stub is a 32-bit program; the resource entry is the third of the table.
  if (image.Get16(optional + PeOptMagicAt) != PePe32Magic || image.Get32(optional + PeOptDirectoryCountAt) < 3) return "";
  uint32_t resourceRva = image.Get32(optional + PeResourceDirectoryAt),
           resourceSize = image.Get32(optional + PeResourceDirectoryAt + PeDirectorySizeAt);
  int64_t section = FileOffset(image, sectionTable, sections, resourceRva, resourceSize);
  if (section < 0 || resourceSize == 0) return "";

  // Type, then the first name, then its first language: the two upper levels must lead to
  // subdirectories, the last one to a data entry.
  int64_t target = Entry(image, section, resourceSize, 0, ResourceTypeVersion);
  for (int level = 0; level < 2; level++) {
    if (target < 0 || !(target & SubdirectoryBit)) return "";
    target = Entry(image, section, resourceSize, target & ~SubdirectoryBit, -1);
  }
  if (target < 0 || (target & SubdirectoryBit) || target + 16ull > resourceSize) return "";
  uint32_t dataRva = image.Get32(section + target), dataSize = image.Get32(section + target + 4);
  int64_t data = FileOffset(image, sectionTable, sections, dataRva, dataSize);

  // VS_VERSIONINFO: three words, the key "VS_VERSION_INFO" in UTF-16 with its terminator,
  // padding to a multiple of four, then the fixed part.
  static const char key[] = "VS_VERSION_INFO";
  constexpr uint32_t fixedAt = (6 + sizeof key * 2 + 3) & ~3u;
  if (data < 0 || dataSize < fixedAt + 52 || image.Get16(data + 2) < 52) return "";
  for (uint32_t i = 0; i < sizeof key; i++)
    if (image.Get16(data + 6 + 2 * i) != (uint8_t)key[i]) return "";
  if (image.Get32(data + fixedAt) != FixedInfoSignature) return "";
  uint32_t high = image.Get32(data + fixedAt + 8), low = image.Get32(data + fixedAt + 12);
  std::string version = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16);
  if (low & 0xFFFF) version += "." + std::to_string(low & 0xFFFF);
  return version;
}

std::string OfFront(const InputFile& file, uint64_t frontSize) {
  std::string version = Read(file.ReadAt(0, (size_t)std::min(frontSize, FrontReach)));
  return version.empty() ? "none" : version;
}

}  // namespace stubversion
