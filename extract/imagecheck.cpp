// Program image check; see imagecheck.h for how the reference is made.
#include "extract/imagecheck.h"

#include "decode/crc.h"

ImageCheck imageCheck;

void ImageCheckByte(uint8_t b) {
  // Fold the byte that leaves the four-byte delay line, so the signature that ends the scan
  // is never part of the CRC: the image's reference does not depend on the record after it.
  uint32_t p = imageCheck.position++;
  uint32_t out = imageCheck.pending & 0xFF;
  imageCheck.pending = (imageCheck.pending >> 8) | ((uint32_t)b << 24);
  if (p < 4) return;
  p -= 4;
  if ((p - ImageChecksumOffset < 4) || (p - ImageCertDirOffset < 8)) {
    imageCheck.nonzeroHeader |= out;
    out = 0;
  }
  imageCheck.crc = (imageCheck.crc >> 8) ^ crcTable[(imageCheck.crc ^ out) & 0xFF];
}

int ImageCheckPassed() {
  return imageCheck.position >= 4 && imageCheck.crc == ImageCrcTarget && !imageCheck.nonzeroHeader;
}
