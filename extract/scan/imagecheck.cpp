// Program image check; see imagecheck.h for how the reference is made.
#include "extract/scan/imagecheck.h"

#include "decode/crc.h"
#include "decode/window.h"
#include "extract/scan/archive.h"
#include "extract/scan/state.h"

ImageCheck imageCheck;

void ImageCheckByte(uint8_t b) {
  // Fold the byte that leaves the four-byte delay line, so the signature that ends the scan
  // is never part of the CRC: the image's reference does not depend on the record after it.
  uint32_t p = imageCheck.position++;
  uint32_t out = imageCheck.pending & 0xFF;
  imageCheck.pending = (imageCheck.pending >> 8) | ((uint32_t)b << 24);
  if (p < 4) return;
  p -= 4;
  if (p - ImageChecksumOffset < 4) {
    imageCheck.checksum |= out << (8 * (p - ImageChecksumOffset));
    out = 0;
  } else if (p - ImageCertDirOffset < 8) {
    uint32_t k = p - ImageCertDirOffset;
    if (k < 4) {
      imageCheck.certificateOffset |= out << (8 * k);
    } else {
      imageCheck.certificateSize |= out << (8 * (k - 4));
    }
    out = 0;
  }
  imageCheck.crc = (imageCheck.crc >> 8) ^ crcTable[(imageCheck.crc ^ out) & 0xFF];
}

uint32_t PeChecksumFold(uint32_t sum, const uint8_t* bytes, int count, uint32_t offset) {
  for (int i = 0; i < count; i += 2, offset += 2) {
    if (offset - ImageChecksumOffset < 4) continue;
    uint32_t word = bytes[i] | (i + 1 < count ? (uint32_t)bytes[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum;
}

// Reads the whole file once, in window-sized chunks, for its PE checksum.
static int SignedChecksumMatches(uint32_t size) {
  if (!SeekArchive(0, SeekFromStart)) return 0;
  uint32_t sum = 0;
  for (uint32_t done = 0; done < size;) {
    int n = size - done < (uint32_t)WindowSize ? (int)(size - done) : WindowSize;
    if (!ReadArchive(window.windowBytes, n)) return 0;
    sum = PeChecksumFold(sum, window.windowBytes, n, done);
    done += (uint32_t)n;
  }
  // The ring is the first entry's history: it must hold zeros, as in an unsigned file, not
  // the last bytes of the file.
  __builtin_memset(window.windowBytes, 0, WindowSize);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return sum + size == imageCheck.checksum;
}

int ImageCheckPassed(uint32_t signatureOffset) {
  if (imageCheck.position < 4 || imageCheck.crc != ImageCrcTarget) return 0;
  uint32_t offset = imageCheck.certificateOffset, size = imageCheck.certificateSize;
  if (offset == 0 && size == 0) return imageCheck.checksum == 0;
  uint32_t fileSize = ArchiveSize();
  if (state.aborted || offset < signatureOffset + 4 || size > fileSize || offset != fileSize - size) return 0;
  if (!SignedChecksumMatches(fileSize) || !SeekArchive((int)signatureOffset, SeekFromStart)) return 0;
  archiveEnd = offset;
  return 1;
}
