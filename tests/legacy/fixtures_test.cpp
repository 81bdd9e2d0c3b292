// Archives and bare streams made by other programs decode to their known content.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/legacy/legacy_decode.h"
#include "tests/legacy/zip_directory.h"

namespace {

const std::string Fixtures = LEGACY_FIXTURES;

// The lambda takes unsigned char because std::tolower is undefined for a negative char, which a
// name byte above 127 may be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The original of an entry, when a file of the entry's base name lies beside the archive.
std::string OriginalBeside(const std::string& archive, const std::string& entryName) {
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // "docs/A.TXT" becomes "a.txt". An entry such as "docs/" leaves an empty base, which matches no
  // file.
  std::string base = Lower(entryName.substr(entryName.find_last_of('/') + 1));
  for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(archive).parent_path())) {
    if (Lower(file.path().filename().string()) == base) return file.path().string();
  }
  return "";
}

class FixtureArchive : public testing::TestWithParam<std::string> {};

TEST_P(FixtureArchive, EveryEntryExtractsWithItsCrc) {
  std::string path = Fixtures + "/" + GetParam();
  std::vector<uint8_t> archive = ReadFileBytes(path);
  std::vector<ZipEntryInfo> entries = ReadZipDirectory(path);
  // An empty list would let the loop below pass without decoding anything.
  ASSERT_FALSE(entries.empty());
  for (const ZipEntryInfo& e : entries) {
    SCOPED_TRACE(e.name + " method " + std::to_string(e.method) + " flags " + std::to_string(e.flags));
    std::vector<uint8_t> data(archive.begin() + e.dataOffset,
                              archive.begin() + e.dataOffset + e.compressedSize);
    CentralEntry entry = entrytest::MakeEntry(e.method, e.compressedSize, e.uncompressedSize, e.crc, e.flags);
    entrytest::DecodeOutcome out = entrytest::DecodeStream(data, entry);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.boxes.empty());
    // ASSERT leaves the test here, so a wrong length also skips the remaining entries of this
    // archive.
    ASSERT_EQ(out.output.size(), e.uncompressedSize);
    EXPECT_EQ(entrytest::Crc32Of(out.output), e.crc);
    // The CRC comes from the archive itself; an original beside it is an independent check of the
    // content. Without one, size and CRC decide.
    std::string original = OriginalBeside(path, e.name);
    if (!original.empty()) {
      EXPECT_TRUE(out.output == ReadFileBytes(original)) << "differs from " << original;
    }
  }
}

// Paths are relative to Fixtures, and each becomes a test of its own. A new archive is decoded
// only once it is listed here, while CoverEveryLegacyMethod finds it by scanning the folders.
INSTANTIATE_TEST_SUITE_P(Legacy, FixtureArchive,
                         testing::Values("commons-compress/SHRUNK.ZIP",
                                         "commons-compress/imploding-4Kdict-2trees.zip",
                                         "commons-compress/imploding-8Kdict-3trees.zip",
                                         "sharpcompress/Zip.shrink.zip", "sharpcompress/Zip.reduce1.zip",
                                         "sharpcompress/Zip.reduce2.zip", "sharpcompress/Zip.reduce3.zip",
                                         "sharpcompress/Zip.reduce4.zip", "sharpcompress/Zip.implode.zip",
                                         "zip2/shrink.zip", "zip2/reduce.zip", "zip2/implode.zip",
                                         "hwzip/shrink.zip", "hwzip/reduce.zip", "hwzip/implode.zip"));

// The fixtures above between them hold every legacy method and both published implode variants.
TEST(FixtureArchives, CoverEveryLegacyMethod) {
  std::set<std::pair<int, int>> seen;
  for (const auto& dir : std::filesystem::directory_iterator(Fixtures)) {
    // Each item directly under Fixtures is opened as a folder; a plain file there would make
    // directory_iterator throw.
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
      // Lower lets SHRUNK.ZIP count, while the .bin and .out files of raw-streams drop out here.
      if (Lower(file.path().extension().string()) != ".zip") continue;
      for (const ZipEntryInfo& e : ReadZipDirectory(file.path().string())) {
        // Only implode, method 6, has variants in its flags: 2 stands for the 8 KB window, 4 for
        // the literal tree. Other methods are recorded with 0, so an entry of method 1 with flags
        // 2 goes in as {1, 0} and still meets the wanted pair.
        seen.insert({e.method, e.method == 6 ? (e.flags & 6) : 0});
      }
    }
  }
  for (std::pair<int, int> want : {std::pair{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 6}}) {
    EXPECT_TRUE(seen.count(want)) << "method " << want.first << " flags " << want.second;
  }
}

// A bare stream carries no sizes or CRC, so method and flags are given by hand and the content
// file supplies the rest.
struct RawStream {
  const char* stream;
  const char* content;
  uint16_t method;
  uint16_t flags;
};

class FixtureStream : public testing::TestWithParam<RawStream> {};

// Bare streams without a container, wrapped in an entry here.
TEST_P(FixtureStream, DecodesToItsOutFile) {
  const RawStream& s = GetParam();
  std::vector<uint8_t> data = ReadFileBytes(Fixtures + "/raw-streams/" + s.stream);
  std::vector<uint8_t> expected = ReadFileBytes(Fixtures + "/raw-streams/" + s.content);
  DirtyRing();  // one of them reaches before its first byte, into history that must read zeros
  entrytest::DecodeOutcome out = DecodeAs(s.method, s.flags, data, expected);
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_TRUE(out.output == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, FixtureStream,
    testing::Values(RawStream{"implode_hamlet_256_4k2t.bin", "hamlet_first256.out", 6, 0},
                    RawStream{"implode_hamlet_8192_8k3t.bin", "hamlet_first8192.out", 6, 6},
                    RawStream{"reduce4_hamlet_2048.bin", "hamlet_first2048.out", 5, 0},
                    RawStream{"reduce4_hamlet2048_plus_1024zeros.bin", "zeros_reduced.out", 5, 0},
                    RawStream{"shrink_lzw_fig5.bin", "lzw_fig5.out", 1, 0}));

}  // namespace
