// The two header fields a signing tool writes, read from the file's own PE headers, and the
// PE checksum computed here from the format's definition, so that a test can forge or break
// a signed layout on purpose.
#pragma once
#include <cstdint>
#include <vector>

namespace signing {

struct PeFields {
  uint32_t checksumAt = 0;        // file offset of the PE checksum field
  uint32_t certificateAt = 0;     // file offset of the certificate-table directory entry
};

// Offsets from e_lfanew and the PE32 optional header; both 0 when the file is no PE32 image.
PeFields FindPeFields(const std::vector<uint8_t>& file);

uint32_t Get32(const std::vector<uint8_t>& file, uint32_t at);
void Put32(std::vector<uint8_t>& file, uint32_t at, uint32_t value);

// 16-bit one's-complement sum of the file's 16-bit words, the checksum field skipped, plus
// the file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& file, const PeFields& fields);

// Offset of the first ZIP record behind the image, and of the end record: the archive's
// bounds in a file made by mksfx.
uint32_t FirstSignature(const std::vector<uint8_t>& file);
uint32_t EndRecord(const std::vector<uint8_t>& file);

// Makes the file claim a certificate table of the bytes from `offset` to its end, with a
// stored checksum that matches (or zero): a signed layout in every header respect.
void ClaimCertificateTable(std::vector<uint8_t>& file, const PeFields& fields, uint32_t offset, bool matchingChecksum);

}  // namespace signing
