// The byte-by-byte scan for declared central records.
#include "fuzz/archive_scan.h"

namespace fuzz {
namespace {

uint32_t U16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

bool Decodable(uint32_t method) { return method <= 6 || method == 8; }

}  // namespace

Declared ScanDeclared(const uint8_t* data, size_t size) {
  Declared d;
  for (size_t i = 0; i + 1 < size; i++) {
    if (data[i] != 0x50 || data[i + 1] != 0x4B) continue;
    d.signatureBytes++;
    if (i + 46 > size || data[i + 2] != 1 || data[i + 3] != 2) continue;
    const uint8_t* r = data + i;
    uint32_t flags = U16(r + 8), method = U16(r + 10), crc = U32(r + 16);
    uint32_t uncompressed = U32(r + 24);
    d.centralRecords++;
    if (uncompressed < 0x80000000u) d.declaredOutput += uncompressed;
    if (!(flags & 1) && Decodable(method) && uncompressed < 0x80000000u) {
      d.writable.insert({uncompressed, crc});
    }
  }
  return d;
}

}  // namespace fuzz
