// Check that our own program image is undamaged. The scan that locates the archive feeds
// it every byte from offset 0 up to and including the first signature.
//
// The build stamps four bytes into the image so that the CRC-32 register after the whole
// image equals ImageCrcTarget; the check folds the same bytes and compares. CRC-32 catches
// every burst of up to 32 bits, so every change of a single byte is caught. The PE checksum
// field and the certificate-table directory entry, which a signing tool rewrites, are
// folded as zeros, and an unsigned image must hold zeros there.
#pragma once
#include <stdint.h>

constexpr uint32_t ImageCrcTarget = 0x5A4B6F72;
constexpr uint32_t ImagePeOffset = 0x80;  // e_lfanew of our linker's output, checked by the stamp step
constexpr uint32_t ImageChecksumOffset = ImagePeOffset + 24 + 64;
constexpr uint32_t ImageCertDirOffset = ImagePeOffset + 24 + 128;

struct ImageCheck {
  uint32_t crc;            // over every byte fed except the last four
  uint32_t position;       // bytes fed so far
  uint32_t pending;        // the last four bytes fed, oldest in the low byte
  uint32_t nonzeroHeader;  // a byte of the 12 signing bytes was not zero
};

extern ImageCheck imageCheck;

inline void ImageCheckBegin() {
  imageCheck.crc = 0xFFFFFFFFu;
  imageCheck.position = 0;
  imageCheck.pending = 0;
  imageCheck.nonzeroHeader = 0;
}

void ImageCheckByte(uint8_t b);
// Called once the scanner has matched a signature: the last four bytes fed are that
// signature, which the match itself has verified byte for byte; everything before it must
// fold to the stamped reference.
int ImageCheckPassed();
