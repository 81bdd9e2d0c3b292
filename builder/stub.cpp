// Finding the stub beside mksfx and checking that it can carry an archive; reading the
// version of the program in front of an archive.
//
// The version: the PE headers lead to the resource directory, down its three levels (type,
// name, language) to the version resource, and the fixed part behind its key holds the file
// version. Every read there is checked against the image's end: the bytes in front of an
// archive may be anything.
#include "builder/stub.h"

#include <algorithm>
#include <filesystem>

#include "builder/failure.h"
#include "builder/host_files.h"
#include "builder/input_file.h"
#include "extract/scan/pe_layout.h"
#include "extract/scan/records.h"

namespace stub {

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// `relative` (folders split by "/") below `folder`, without its "..".
std::string Below(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  for (size_t start = 0; start <= relative.size();) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) path = hostfiles::Join(path, relative.substr(start, slash - start));
    start = slash + 1;
  }
  std::u8string normal = std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal().u8string();
  return std::string(normal.begin(), normal.end());
}

// The version resource and the fixed part of its information.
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

std::vector<std::string> DefaultCandidates() {
  std::string folder = hostfiles::ProgramFolder();
  std::vector<std::string> candidates = {Below(folder, "../win32/sfxstub.exe")};
#ifdef KORVALIN_STUB_FOLDER
  candidates.push_back(Below(folder, KORVALIN_STUB_FOLDER "/sfxstub.exe"));
#endif
  candidates.push_back(hostfiles::Join(folder, "sfxstub.exe"));
  return candidates;
}

std::string DefaultPath() {
  std::vector<std::string> candidates = DefaultCandidates();
  for (const std::string& candidate : candidates) {
    if (hostfiles::Readable(candidate)) return candidate;
  }
  std::string named;
  for (size_t i = 0; i < candidates.size(); i++) {
    named += (i == 0 ? "" : i + 1 == candidates.size() ? " nor " : ", ") + candidates[i];
  }
  throw Failure("no stub", "neither " + named + " exists; build the Win32 stub or give one with --stub");
}

int64_t FirstArchiveSignature(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + SignatureSize <= bytes.size(); i++) {
    uint32_t value = U32(bytes, i);
    if (SignatureIs(value, SigLocalFlipped) || SignatureIs(value, SigEndFlipped)) return (int64_t)i;
  }
  return -1;
}

std::vector<uint8_t> Load(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path, path);
  if (bytes.size() < PeMzHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') throw Failure(path, "not a Windows program (no MZ header)");
  int64_t signature = FirstArchiveSignature(bytes);
  if (signature >= 0) {
    throw Failure(path, "holds a ZIP signature at offset " + std::to_string(signature) +
                            ", so it carries an archive already or is no extractor stub");
  }
  // A signing tool fills the PE checksum and the certificate table entry; the stub's image
  // check expects zeros there until the finished file is signed.
  uint32_t pe = U32(bytes, PeHeaderPointerAt);
  uint32_t optional = pe + PeOptionalHeaderAt, certificate = optional + PeCertificateDirectoryAt;
  if ((uint64_t)pe + PeHeadersThroughCertificate <= bytes.size() && U32(bytes, pe) == PeSignature &&
      (bytes[optional + PeOptMagicAt] | bytes[optional + PeOptMagicAt + 1] << 8) == PePe32Magic) {
    if (U32(bytes, certificate) != 0 || U32(bytes, certificate + PeDirectorySizeAt) != 0) {
      throw Failure(path, "is signed; sign the finished file instead, as the last step after mksfx");
    }
  }
  return bytes;
}

std::string Version(const std::vector<uint8_t>& bytes) {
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

std::string VersionInFront(const InputFile& file, uint64_t frontSize) {
  std::string version = Version(file.ReadAt(0, (size_t)std::min(frontSize, FrontReach)));
  return version.empty() ? "none" : version;
}

}  // namespace stub
