// The entries of a ZIP archive as the legacy tests need them, read by the builder's reader:
// per entry the fields the decoders need and where its compressed data starts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntryInfo {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint64_t dataOffset = 0;  // first byte of the compressed data, behind the local header
};

// Every entry of the archive file in directory order; throws std::runtime_error when the
// records cannot be found or run past the end.
std::vector<ZipEntryInfo> ReadZipDirectory(const std::string& path);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
