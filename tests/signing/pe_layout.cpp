// PE header fields, the PE checksum and the archive bounds of a test file.
#include "tests/signing/pe_layout.h"

#include <algorithm>
#include <stdexcept>

#include "extract/scan/pe_layout.h"
#include "tests/support/zip_layout.h"

namespace signing {

uint32_t Get32(const std::vector<uint8_t>& file, uint32_t at) {
  // Widened before adding, so that with a 64-bit size_t an offset near 4 GiB cannot wrap around
  // and pass.
  if ((size_t)at + 4 > file.size()) throw std::out_of_range("Get32 beyond the file");
  // The top byte is made unsigned first, as shifting 0x80 or more by 24 would reach an int's sign
  // bit.
  return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | (uint32_t)file[at + 3] << 24;
}

void Put32(std::vector<uint8_t>& file, uint32_t at, uint32_t value) {
  for (int k = 0; k < 4; k++) file.at(at + k) = (uint8_t)(value >> (8 * k));
}

PeFields FindPeFields(const std::vector<uint8_t>& file) {
  if (file.size() < PeMzHeaderSize || file[0] != 'M' || file[1] != 'Z') return {};
  uint32_t pe = Get32(file, PeHeaderPointerAt);
  // This bound covers the fixed-offset reads below.
  if ((size_t)pe + PeHeadersThroughCertificate > file.size() || Get32(file, pe) != PeSignature) return {};
  uint32_t optional = pe + PeOptionalHeaderAt;
  // PE32+ is turned away because its data directories lie at other offsets.
  if ((file[optional + PeOptMagicAt] | file[optional + PeOptMagicAt + 1] << 8) != PePe32Magic) return {};
  return {optional + PeOptChecksumAt, optional + PeCertificateDirectoryAt};
}

uint32_t PeChecksum(const std::vector<uint8_t>& file, const PeFields& fields) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i >= fields.checksumAt && i < fields.checksumAt + 4) continue;
    // An odd last byte counts as the low half of a word whose high half is zero.
    sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    // Folds the carry back in: 0xFFFF + 2 = 0x10001 becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint32_t)(sum + file.size());
}

uint32_t FirstSignature(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> local = ziplayout::SignatureBytes(ziplayout::LocalSignature);
  // Without a match this yields the file's size, not an error.
  return (uint32_t)(std::search(file.begin(), file.end(), local.begin(), local.end()) - file.begin());
}

uint32_t EndRecord(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> end = ziplayout::SignatureBytes(ziplayout::EndSignature);
  // Takes the last match, so signature bytes that chance to occur in a certificate table would
  // win; pass the unsigned file.
  return (uint32_t)(std::find_end(file.begin(), file.end(), end.begin(), end.end()) - file.begin());
}

void ClaimCertificateTable(std::vector<uint8_t>& file, const PeFields& fields, uint32_t offset, bool matchingChecksum) {
  Put32(file, fields.certificateAt, offset);
  // An offset equal to the file's size claims an empty table; a larger one would wrap.
  Put32(file, fields.certificateAt + 4, (uint32_t)file.size() - offset);
  Put32(file, fields.checksumAt, 0);
  // Comes last because the sum covers the directory entry just written.
  if (matchingChecksum) Put32(file, fields.checksumAt, PeChecksum(file, fields));
}

}  // namespace signing
