// Deflated and stored entries of ZIP archives made by other tools, each entry's data decoded
// through the entry writer's decode step and compared with zlib's output and the entry's
// CRC. Whole archives are walked by the archive tests; here only the decoder is in question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extract/scan/texts.h"
#include "tests/inflate/compressors.h"
#include "tests/support/entry_harness.h"
#include "tests/support/zip_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

uint32_t Le(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; i++) v |= (uint32_t)b.at(at + (size_t)i) << (8 * i);
  return v;
}

struct Found {
  std::string name;
  CentralEntry entry;
  Bytes data;  // the compressed data, as the local header places it
};

bool At(const Bytes& b, size_t at, uint32_t signature) { return at + 4 <= b.size() && Le(b, at, 4) == signature; }

// The central directory's file entries. Offsets are taken as the end record implies, so an
// archive with bytes in front of it is read as well; where the record has no usable offset
// (Zip64) the directory is searched for, and an entry whose data cannot be placed gets none.
std::vector<Found> Entries(const Bytes& zip) {
  std::vector<Found> found;
  using namespace ziplayout;
  if (zip.size() < EndRecordSize) return found;
  size_t end = zip.size() - EndRecordSize;
  while (!At(zip, end, EndSignature)) {
    if (end == 0) return found;
    end--;
  }
  uint64_t dirSize = Le(zip, end + EndDirectorySize, 4), dirOffset = Le(zip, end + EndDirectoryOffset, 4);
  int64_t shift = dirOffset + dirSize <= end ? (int64_t)(end - dirSize - dirOffset) : 0;
  size_t at = (size_t)((int64_t)dirOffset + shift);
  if (!At(zip, at, CentralSignature)) {
    for (at = 0; at < end && !At(zip, at, CentralSignature); at++) {
    }
  }
  while (At(zip, at, CentralSignature) && at + CentralEntrySize <= zip.size()) {
    Found f{};
    std::memcpy(&f.entry, zip.data() + at, sizeof(CentralEntry));
    size_t next = at + CentralEntrySize + f.entry.nameLength + f.entry.extraLength + f.entry.commentLength;
    if (next > zip.size()) break;
    f.name.assign(zip.begin() + (long)(at + CentralEntrySize),
                  zip.begin() + (long)(at + CentralEntrySize + f.entry.nameLength));
    at = next;
    if (!f.name.empty() && f.name.back() == '/') continue;
    int64_t local = (int64_t)f.entry.localHeaderOffset + shift;
    if (local >= 0 && At(zip, (size_t)local, LocalSignature) && (size_t)local + LocalHeaderSize <= zip.size()) {
      size_t start = LocalDataStart(zip, (size_t)local);
      if (start <= zip.size()) {
        size_t n = std::min<size_t>(f.entry.compressedSize, zip.size() - start);
        f.data.assign(zip.begin() + (long)start, zip.begin() + (long)(start + n));
      }
    }
    found.push_back(f);
  }
  return found;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

TEST(InflateFixtures, EntriesOfOtherToolsArchives) {
  fs::path root = KORVALIN_FIXTURES;
  if (!fs::is_directory(root / "deflate")) GTEST_SKIP() << "no fixtures at " << root;
  std::vector<fs::path> archives;
  for (const auto& f : fs::directory_iterator(root / "deflate")) archives.push_back(f.path());
  archives.push_back(root / "damaged" / "dotnet-invalidDeflate.zip");
  archives.push_back(root / "damaged" / "dotnet-tttt.zip");
  int decoded = 0;
  for (const fs::path& archive : archives) {
    for (const Found& f : Entries(ReadAll(archive))) {
      SCOPED_TRACE(archive.filename().string() + ": " + f.name);
      const CentralEntry& e = f.entry;
      if (e.method != 8 && e.method != 0) continue;
      bool impossible = (int32_t)e.compressedSize < 0 || (int32_t)e.uncompressedSize < 0;
      Bytes expect;
      bool good = !impossible && (e.method == 0 ? (expect = f.data, e.compressedSize == e.uncompressedSize)
                                                : compressors::ZlibInflate(f.data, e.uncompressedSize, expect));
      good = good && expect.size() == e.uncompressedSize && entrytest::Crc32Of(expect) == e.crc;
      entrytest::DecodeOutcome out = entrytest::DecodeStream(f.data, e);
      if (good) {
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(out.boxes.empty());
        EXPECT_TRUE(out.output == expect);
        decoded++;
      } else {
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.boxes, std::vector<std::string>{TEXT_ARCHIVE_DAMAGED});
      }
    }
  }
  RecordProperty("decoded", decoded);
  EXPECT_GT(decoded, 30);
}

}  // namespace
