/*
 * Turns an archive's directory records into a flat list, with each data start taken from the
 * entry's local header, and loads whole files as bytes.
 */
#include "tests/legacy/zip_directory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "builder/input_file.h"
#include "builder/zip_reader.h"

std::vector<ZipEntryInfo> ReadZipDirectory(const std::string& path) {
  InputFile file(path);
  std::vector<ZipEntryInfo> entries;
  for (const zipreader::Entry& entry : zipreader::Read(file).entries) {
    ZipEntryInfo e;
    e.name = entry.name;
    e.method = entry.method;
    e.flags = entry.flags;
    e.crc = entry.crc;
    e.compressedSize = entry.compressedSize;
    e.uncompressedSize = entry.uncompressedSize;
    e.dataOffset = zipreader::ReadLocal(file, entry).dataOffset;
    // The sum is formed in 64 bits, as dataOffset is, so a large size does not wrap at 32; data
    // ending exactly at the file's end passes.
    if (e.dataOffset + e.compressedSize > file.Size()) throw std::runtime_error(path + ": data past the end of " + e.name);
    entries.push_back(e);
  }
  return entries;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
