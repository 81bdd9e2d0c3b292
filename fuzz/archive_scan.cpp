// The byte-by-byte scan for declared central records.
#include "fuzz/archive_scan.h"

#include "tests/support/zip_layout.h"

namespace fuzz {
namespace {

uint32_t U16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
// Low byte first, so 50 4B 01 02 reads as 0x02014B50.
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

bool Decodable(uint32_t method) { return method <= 6 || method == 8; }

}  // namespace

Declared ScanDeclared(const uint8_t* data, size_t size) {
  Declared d;
  // The step stays one byte even after a match, so records overlapping or nested in another count
  // too.
  for (size_t i = 0; i + 1 < size; i++) {
    if (data[i] != 0x50 || data[i + 1] != 0x4B) continue;
    d.signatureBytes++;
    const uint8_t* r = data + i;
    // The length test comes first, since U32 could otherwise read past the end; a cut-off record
    // still counts in signatureBytes.
    if (i + CentralEntrySize > size || U32(r) != ziplayout::CentralSignature) continue;
    uint32_t flags = U16(r + ziplayout::CentralFlags), method = U16(r + ziplayout::CentralMethod);
    uint32_t crc = U32(r + ziplayout::CentralCrc), uncompressed = U32(r + ziplayout::CentralUncompressedSize);
    d.centralRecords++;
    if (uncompressed < 0x80000000u) d.declaredOutput += uncompressed;
    if (!(flags & FlagEncrypted) && Decodable(method) && uncompressed < 0x80000000u) {
      // Equal pairs collapse into one here, while declaredOutput adds the size for each record.
      d.writable.insert({uncompressed, crc});
    }
  }
  return d;
}

}  // namespace fuzz
