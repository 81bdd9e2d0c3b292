// Check that our own program image is undamaged. The scan that locates the archive feeds
// it every byte from offset 0 up to and including the first signature.
//
// The build stamps four bytes into the image so that the CRC-32 register after the whole
// image equals ImageCrcTarget; the check folds the same bytes and compares. CRC-32 catches
// every burst of up to 32 bits, so every change of a single byte is caught. The PE checksum
// field and the certificate-table directory entry, which a signing tool rewrites, are
// folded as zeros and checked on their own:
// - unsigned (directory entry zero): the checksum field must be zero too;
// - signed: the certificate table must lie behind the first signature and end at the end of
//   the file, and the checksum field must equal the PE checksum of the whole file. The
//   archive then ends where the certificate table begins: nothing behind it is read.
#pragma once
#include <stdint.h>

#include "extract/scan/pe_layout.h"

constexpr uint32_t ImageCrcTarget = 0x5A4B6F72;
constexpr uint32_t ImagePeOffset = 0x80;  // e_lfanew of our linker's output, checked by the stamp step
constexpr uint32_t ImageChecksumOffset = ImagePeOffset + PeOptionalHeaderAt + PeOptChecksumAt;
constexpr uint32_t ImageCertDirOffset = ImagePeOffset + PeOptionalHeaderAt + PeCertificateDirectoryAt;

struct ImageCheck {
  uint32_t crc;          // over every byte fed except the last four
  uint32_t position;     // bytes fed so far
  uint32_t pending;      // the last four bytes fed, oldest in the low byte
  uint32_t checksum;     // the PE checksum field as stored
  uint32_t certificateOffset;  // the certificate-table directory entry as stored
  uint32_t certificateSize;
};

extern ImageCheck imageCheck;

inline void ImageCheckBegin() {
  imageCheck.crc = 0xFFFFFFFFu;
  imageCheck.position = 0;
  imageCheck.pending = 0;
  imageCheck.checksum = 0;
  imageCheck.certificateOffset = 0;
  imageCheck.certificateSize = 0;
}

void ImageCheckByte(uint8_t b);
// Called once the scanner has matched the signature at signatureOffset: the last four bytes
// fed are that signature, which the match itself has verified byte for byte; everything
// before it must fold to the stamped reference. A signed file is read once more for its
// checksum; the file is left on the signature either way. Reports nothing itself.
int ImageCheckPassed(uint32_t signatureOffset);
// The PE checksum: 16-bit one's-complement sum of the file's words, the checksum field
// skipped, plus the file's length. Folds `count` bytes that start at file offset `offset`
// (even) into `sum`.
uint32_t PeChecksumFold(uint32_t sum, const uint8_t* bytes, int count, uint32_t offset);
