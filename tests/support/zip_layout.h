// The ZIP records' field offsets for tests that build, walk or change archives byte by byte,
// taken from the layout extract/scan/records.h names (and static_asserts) beside its sizes, so
// that a test says `CentralEntrySize + nameLength` rather than `46 + 7`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extract/scan/records.h"

namespace ziplayout {

// The record sizes are records.h's own: LocalHeaderSize, CentralEntrySize, EndRecordSize,
// SignatureSize and, for a data descriptor, DescriptorFieldsSize and DescriptorSize.

// Local header fields.
constexpr size_t LocalFlags = offsetof(LocalHeader, flags);
constexpr size_t LocalMethod = offsetof(LocalHeader, method);
constexpr size_t LocalCrc = offsetof(LocalHeader, crc);
constexpr size_t LocalCompressedSize = offsetof(LocalHeader, compressedSize);
constexpr size_t LocalUncompressedSize = offsetof(LocalHeader, uncompressedSize);
constexpr size_t LocalNameLength = offsetof(LocalHeader, nameLength);
constexpr size_t LocalExtraLength = offsetof(LocalHeader, extraLength);

// Central record fields.
constexpr size_t CentralVersionMadeBy = offsetof(CentralEntry, versionMadeBy);
constexpr size_t CentralFlags = offsetof(CentralEntry, flags);
constexpr size_t CentralMethod = offsetof(CentralEntry, method);
constexpr size_t CentralCrc = offsetof(CentralEntry, crc);
constexpr size_t CentralCompressedSize = offsetof(CentralEntry, compressedSize);
constexpr size_t CentralUncompressedSize = offsetof(CentralEntry, uncompressedSize);
constexpr size_t CentralNameLength = offsetof(CentralEntry, nameLength);
constexpr size_t CentralExtraLength = offsetof(CentralEntry, extraLength);
constexpr size_t CentralCommentLength = offsetof(CentralEntry, commentLength);
constexpr size_t CentralExternalAttributes = offsetof(CentralEntry, externalAttributes);
constexpr size_t CentralLocalOffset = offsetof(CentralEntry, localHeaderOffset);

// End record fields.
constexpr size_t EndEntriesHere = offsetof(EndRecord, entriesHere);
constexpr size_t EndEntriesTotal = offsetof(EndRecord, entriesTotal);
constexpr size_t EndDirectorySize = offsetof(EndRecord, centralSize);
constexpr size_t EndDirectoryOffset = offsetof(EndRecord, centralOffset);
constexpr size_t EndCommentLength = offsetof(EndRecord, commentLength);

// The plain signatures as they stand in a file (the extractor keeps only flipped copies).
constexpr uint32_t LocalSignature = SigLocalFlipped ^ SigFlip;
constexpr uint32_t CentralSignature = SigCentralFlipped ^ SigFlip;
constexpr uint32_t EndSignature = SigEndFlipped ^ SigFlip;
constexpr uint32_t DescriptorSignature = SigDescriptorFlipped ^ SigFlip;

// A data descriptor's fields, behind its signature when it has one: the local header's CRC
// and sizes in their order there.
constexpr size_t DescriptorCrc = 0;
constexpr size_t DescriptorCompressedSize = LocalCompressedSize - LocalCrc;
constexpr size_t DescriptorUncompressedSize = LocalUncompressedSize - LocalCrc;
static_assert(DescriptorUncompressedSize + 4 == DescriptorFieldsSize, "the uncompressed size ends the descriptor");

// A signature's bytes as they stand in the file.
inline std::vector<uint8_t> SignatureBytes(uint32_t signature) {
  return {(uint8_t)signature, (uint8_t)(signature >> 8), (uint8_t)(signature >> 16), (uint8_t)(signature >> 24)};
}

// Little-endian fields of a byte buffer; 0 past its end.
inline uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 : 0;
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// The full size of the central record at `at`: fixed part, name, extra field and comment.
inline size_t CentralRecordLength(const std::vector<uint8_t>& zip, size_t at) {
  return CentralEntrySize + Get16(zip, at + CentralNameLength) + Get16(zip, at + CentralExtraLength) +
         Get16(zip, at + CentralCommentLength);
}
// Where the data of the entry whose local header is at `at` begins.
inline size_t LocalDataStart(const std::vector<uint8_t>& zip, size_t at) {
  return at + LocalHeaderSize + Get16(zip, at + LocalNameLength) + Get16(zip, at + LocalExtraLength);
}

}  // namespace ziplayout
