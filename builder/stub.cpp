// Finding the stub beside mksfx and checking that it can carry an archive.
#include "builder/stub.h"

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

}  // namespace stub
