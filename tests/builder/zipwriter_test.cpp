// The ZIP writers: sound archives behind an image are read by every general archiver without
// a complaint, offsets count from the file's first byte, the forging writer without knobs
// writes what the product's writer writes, and every malformation knob breaks the archive
// in the way it names.
#include "builder/zipwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/scratch.h"
#include "tests/support/forged_zip.h"
#include "tests/support/raw_deflate.h"
#include "tests/support/zip_layout.h"

namespace {

using forged::Entry;
using forged::Options;

using decodetest::RawDeflate;
using namespace ziplayout;

// Starts from a stored entry and swaps only what compression changes: method, needed version and
// data. CRC and uncompressed size stay as Stored set them, because a ZIP records both for the
// content before compression.
Entry Deflated(const std::string& name, const std::vector<uint8_t>& content) {
  Entry entry = forged::Stored(name, content);
  entry.method = 8;
  entry.versionNeeded = 20;
  entry.data = RawDeflate(content);
  return entry;
}

// Both readers return uint32_t, so 16-bit fields compare with unsigned literals such as 2u without
// mixing signed and unsigned operands.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return Get32(b, at); }

// Offset of the end record: the last occurrence of its signature.
size_t EndRecordAt(const std::vector<uint8_t>& archive) {
  // The search starts at the last offset where a whole record still fits and runs down to 0. With
  // a 22-byte record and a 100-byte archive, i is set to 79 and the first offset tried is 78. The
  // subtraction is unsigned, so the archive must have at least EndRecordSize - 1 bytes.
  for (size_t i = archive.size() - EndRecordSize + 1; i-- > 0;) {
    if (U32(archive, i) == EndSignature) return i;
  }
  // npos doubles as "not found"; callers must check for it before they add field offsets to the
  // result.
  return std::string::npos;
}

// Builds the text foreign::PythonListing is expected to print: one line per entry with name,
// method, flags, CRC and uncompressed size, in archive order. Both sides are compared as whole
// strings, so a change to either format must be made in the other as well.
std::string Listing(const std::vector<Entry>& entries) {
  std::string lines;
  // Eight hex digits and the terminating null.
  char crc[9];
  for (const Entry& e : entries) {
    std::snprintf(crc, sizeof crc, "%08x", e.crc);
    // An entry with a descriptor does not carry the flag bit in its own flags, so the expected
    // value adds it here, as it must stand in the written archive.
    lines += e.name + " " + std::to_string(e.method) + " " + std::to_string(e.descriptor ? e.flags | FlagDescriptor : e.flags) +
             " " + crc + " " + std::to_string(e.uncompressedSize) + "\n";
  }
  return lines;
}

// One archive that every reader must accept. The entries come from a function, so that content is
// generated and compressed when the test runs and not while the cases are being registered.
struct SoundCase {
  // Also becomes the suffix of the test's name, so it must be unique in the suite and consist of
  // letters, digits and underscores.
  const char* title;
  std::function<std::vector<Entry>()> entries;
  size_t imageSize;
  // May be empty, which leaves the default options.
  std::function<void(Options&)> options;
};

// GoogleTest finds this overload by argument type and shows the title for the parameter; without
// it a failure would print the struct's raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.title; }

class SoundArchive : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundArchive, IsReadByEveryArchiverBehindAnImage) {
  const SoundCase& c = GetParam();
  std::vector<Entry> entries = c.entries();
  Options options;
  // Calling an empty std::function throws, hence the test first.
  if (c.options) c.options(options);
  std::vector<uint8_t> image = scratch::JunkImage(c.imageSize);
  std::vector<uint8_t> file = forged::Write(image, entries, options);
  ASSERT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
  // Without descriptors the same entries also go through the product's writer, and both files must
  // agree byte for byte. Copying into a vector of zipwriter::Entry converts each forged entry to
  // the product's type. One entry with a descriptor is enough to skip the comparison.
  if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.descriptor != 0; })) {
    std::vector<zipwriter::Entry> plain(entries.begin(), entries.end());
    EXPECT_EQ(zipwriter::Write(image, plain, options), file);
  }

  scratch::Folder folder;
  std::string path = folder / "paket.exe";
  scratch::WriteFile(path, file);
  EXPECT_EQ(foreign::Complaints(path), "");
  EXPECT_EQ(foreign::PythonListing(path).output, Listing(entries));
}

// The size selects the form: DescriptorFieldsSize for CRC and sizes alone, DescriptorSize for the
// same fields behind a signature. Zero, as the check in Listing shows, means no descriptor.
Entry WithDescriptor(Entry entry, int size) {
  entry.descriptor = size;
  return entry;
}

// The length field of 5 covers the flags byte and the four bytes of time. If bytes are added, it
// must grow with them.
std::vector<uint8_t> TimestampExtra() {
  // Extended timestamp (0x5455): flags 1, modification time as Unix seconds.
  return {0x55, 0x54, 5, 0, 1, 0x00, 0x5E, 0xD0, 0xB2};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundArchive,
    testing::Values(
        SoundCase{"stored", [] { return std::vector<Entry>{forged::Stored("LIESMICH.TXT", scratch::Prose(3000, 1))}; }, 4096, {}},
        SoundCase{"deflated", [] { return std::vector<Entry>{Deflated("daten/text.txt", scratch::Prose(200000, 2))}; }, 4096, {}},
        SoundCase{"folders_and_empty_files",
                  [] {
                    // Deflating empty content still yields a few bytes of stream, so nichts.txt
                    // has a compressed size above its uncompressed size of 0, while leer.txt has
                    // no data at all.
                    return std::vector<Entry>{forged::Folder("docs"), forged::Folder("docs/leer"),
                                              forged::Stored("docs/leer.txt", {}), Deflated("docs/nichts.txt", {}),
                                              forged::Stored("docs/zufall.bin", scratch::Noise(5000, 3))};
                  },
                  4096, {}},
        SoundCase{"descriptors_of_12_and_16_bytes",
                  [] {
                    // Deflated data marks its own end, stored data does not. The two stored
                    // entries therefore show that readers find the right length although the local
                    // header leaves it to the descriptor.
                    return std::vector<Entry>{
                        WithDescriptor(Deflated("a12.txt", scratch::Prose(9000, 4)), DescriptorFieldsSize),
                        WithDescriptor(Deflated("a16.txt", scratch::Prose(9000, 5)), DescriptorSize),
                        WithDescriptor(forged::Stored("s12.bin", scratch::Noise(700, 6)), DescriptorFieldsSize),
                        WithDescriptor(forged::Stored("s16.bin", scratch::Noise(700, 7)), DescriptorSize)};
                  },
                  4096, {}},
        SoundCase{"extras_and_comments",
                  [] {
                    Entry e = Deflated("mit/extra.txt", scratch::Prose(4000, 8));
                    // Local header and central record have separate extra fields with lengths of
                    // their own, so both are filled. The archive comment in this case puts bytes
                    // behind the end record's fixed part, and readers have to search backwards for
                    // its signature.
                    e.localExtra = TimestampExtra();
                    e.centralExtra = TimestampExtra();
                    e.comment = scratch::Bytes("ein Kommentar");
                    return std::vector<Entry>{e};
                  },
                  4096, [](Options& o) { o.archiveComment = scratch::Bytes("Archivkommentar"); }},
        SoundCase{"no_image", [] { return std::vector<Entry>{Deflated("x.txt", scratch::Prose(100, 9))}; }, 0, {}},
        SoundCase{"large_image", [] { return std::vector<Entry>{Deflated("x.txt", scratch::Prose(100, 9))}; }, 300000, {}}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.title); });

TEST(ZipWriter, OffsetsCountFromTheFilesFirstByte) {
  std::vector<uint8_t> image = scratch::JunkImage(1234);
  std::vector<Entry> entries = {forged::Stored("a", scratch::Bytes("eins")), forged::Stored("b", scratch::Bytes("zwei"))};
  std::vector<uint8_t> file = forged::Write(image, entries);
  size_t end = EndRecordAt(file);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(U16(file, end + EndEntriesTotal), 2u);
  uint32_t central = U32(file, end + EndDirectoryOffset);
  // Holds only if the directory runs right up to the end record, with nothing in between.
  EXPECT_EQ(U32(file, end + EndDirectorySize), end - central);
  EXPECT_EQ(U32(file, central), CentralSignature);
  EXPECT_EQ(U32(file, central + CentralLocalOffset), 1234u);  // first local header right behind the image
  EXPECT_EQ(U32(file, 1234), LocalSignature);
  size_t second = central + CentralEntrySize + 1;  // behind the name "a"
  EXPECT_EQ(U32(file, U32(file, second + CentralLocalOffset)), LocalSignature);
  // The second header follows the first one's header, its one-letter name and the four bytes of
  // "eins": 1234 + 30 + 1 + 4 = 1269.
  EXPECT_EQ(U32(file, second + CentralLocalOffset), 1234u + LocalHeaderSize + 1 + 4);
}

class Descriptor : public testing::TestWithParam<int> {};

// Written without an image, so the first local header lies at offset 0 and its field constants
// serve directly as file offsets.
TEST_P(Descriptor, FollowsTheDataAndTheHeaderDefersToIt) {
  int size = GetParam();
  Entry entry = WithDescriptor(Deflated("d.txt", scratch::Prose(1000, 10)), size);
  std::vector<uint8_t> file = forged::Write({}, {entry});
  EXPECT_EQ(U16(file, LocalFlags) & FlagDescriptor, (uint32_t)FlagDescriptor);
  // crc and sizes left to the descriptor
  EXPECT_EQ(U32(file, LocalCrc) | U32(file, LocalCompressedSize) | U32(file, LocalUncompressedSize), 0u);
  // Behind the header, the five letters of "d.txt" and the compressed data.
  size_t at = LocalHeaderSize + 5 + entry.data.size();
  if (size == DescriptorSize) {
    EXPECT_EQ(U32(file, at), DescriptorSignature);
    // From here on both forms look alike: `at` points to the CRC, and the descriptor ends
    // DescriptorFieldsSize bytes later, where the central directory must begin.
    at += SignatureSize;
  }
  EXPECT_EQ(U32(file, at + DescriptorCrc), entry.crc);
  EXPECT_EQ(U32(file, at + DescriptorCompressedSize), entry.data.size());
  EXPECT_EQ(U32(file, at + DescriptorUncompressedSize), entry.uncompressedSize);
  EXPECT_EQ(U32(file, at + DescriptorFieldsSize), CentralSignature);
  EXPECT_EQ(U32(file, at + DescriptorFieldsSize + CentralCrc), entry.crc);  // the central record keeps the real values
}

INSTANTIATE_TEST_SUITE_P(Sizes, Descriptor, testing::Values(DescriptorFieldsSize, DescriptorSize));

// Each knob breaks a sound two-entry archive; a general archiver must notice.
struct Breakage {
  const char* title;
  // Changes entries or options before anything is written; the writer then lays out the damage.
  std::function<void(std::vector<Entry>&, Options&)> apply;
};

void PrintTo(const Breakage& c, std::ostream* os) { *os << c.title; }

class Malformed : public testing::TestWithParam<Breakage> {};

// Entry 0 is deflated and entry 1 stored, and the knobs below pick them by index. The test asks
// only for some complaint, not for a particular one.
TEST_P(Malformed, IsNoticedByTheArchivers) {
  std::vector<Entry> entries = {Deflated("erste.txt", scratch::Prose(5000, 11)),
                                forged::Stored("zweite.txt", scratch::Prose(300, 12))};
  Options options;
  GetParam().apply(entries, options);
  scratch::Folder folder;
  std::string path = folder / "kaputt.exe";
  scratch::WriteFile(path, forged::Write(scratch::JunkImage(), entries, options));
  EXPECT_NE(foreign::Complaints(path), "");
}

// Most values miss the truth narrowly or plainly: a count of 3 for two entries, 299 bytes for a
// content of 300. The crc case changes the entry's own value after its data was made, so the
// content no longer matches it.
INSTANTIATE_TEST_SUITE_P(
    Knobs, Malformed,
    testing::Values(
        Breakage{"omit_end", [](auto&, Options& o) { o.omitEnd = true; }},
        Breakage{"end_signature", [](auto&, Options& o) { o.endSignature = EndSignature ^ SigFlip; }},
        Breakage{"record_count", [](auto&, Options& o) { o.recordCountOverride = 3; }},
        Breakage{"central_offset", [](auto&, Options& o) { o.centralOffsetOverride = 100; }},
        Breakage{"local_name", [](auto& e, Options&) { e[1].localName = "andere.txt"; }},
        Breakage{"omit_local", [](auto& e, Options&) { e[1].omitLocal = true; }},
        Breakage{"local_offset", [](auto& e, Options&) { e[1].centralOffsetOverride = 7; }},
        Breakage{"central_compressed_size", [](auto& e, Options&) { e[0].centralCompressedOverride = 40; }},
        Breakage{"central_uncompressed_size", [](auto& e, Options&) { e[1].centralUncompressedOverride = 299; }},
        Breakage{"local_signature", [](auto& e, Options&) { e[1].localSignature = LocalSignature ^ SigFlip; }},
        Breakage{"central_signature", [](auto& e, Options&) { e[1].centralSignature = CentralSignature ^ SigFlip; }},
        Breakage{"crc", [](auto& e, Options&) { e[0].crc ^= 1; }}),
    [](const testing::TestParamInfo<Breakage>& info) { return std::string(info.param.title); });

TEST(ZipWriter, PlacesExtraBytesWhereTheKnobsSay) {
  // Three different lengths, so that bytes put in the wrong place would also shift the offsets
  // checked below.
  std::vector<uint8_t> a = scratch::Bytes("AAAA"), b = scratch::Bytes("BBBBB"), c = scratch::Bytes("CCCCCC");
  Options options;
  options.betweenEntries = a;
  options.beforeCentral = b;
  options.afterEnd = c;
  Entry one = forged::Stored("1", scratch::Bytes("x")), two = forged::Stored("2", scratch::Bytes("y"));
  // These sizes are false, for the data is one byte long. The offsets below still count one byte,
  // so an override may change the header field but not the layout.
  two.localCompressedOverride = 9;
  two.localUncompressedOverride = 8;
  std::vector<uint8_t> file = forged::Write({}, {one, two}, options);
  size_t firstEnd = LocalHeaderSize + 1 + 1;  // name "1", data "x"
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + firstEnd, file.begin() + firstEnd + 4), a);
  size_t second = firstEnd + 4;
  EXPECT_EQ(U32(file, second), LocalSignature);
  EXPECT_EQ(U32(file, second + LocalCompressedSize), 9u);
  EXPECT_EQ(U32(file, second + LocalUncompressedSize), 8u);
  // No second copy of `a` is counted here: the bytes go between entries, not behind the last one.
  size_t centralAt = second + LocalHeaderSize + 1 + 1;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + centralAt, file.begin() + centralAt + 5), b);
  centralAt += 5;
  EXPECT_EQ(U32(file, centralAt), CentralSignature);
  const size_t record = CentralEntrySize + 1;  // with its one-letter name
  // The recorded offset includes the inserted bytes: 30 + 1 + 1 + 4 = 36.
  EXPECT_EQ(U32(file, centralAt + record + CentralLocalOffset), second);  // second central record names the moved header
  size_t end = centralAt + 2 * record;
  // The directory starts behind the five bytes of `b`: 36 + 32 + 5 = 73. The end record must name
  // that place, not the end of the last entry.
  EXPECT_EQ(U32(file, end + EndDirectoryOffset), centralAt);
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 6, file.end()), c);
  EXPECT_EQ(file.size(), end + EndRecordSize + 6);
}

// The omitted entry comes first, so any header, name or data byte left of it would move the real
// entry away from offset 0.
TEST(ZipWriter, OmittedLocalEntryLeavesOnlyItsCentralRecord) {
  Entry ghost = forged::Stored("geist", scratch::Bytes("nie da"));
  ghost.omitLocal = true;
  std::vector<uint8_t> file = forged::Write({}, {ghost, forged::Stored("echt", scratch::Bytes("da"))});
  EXPECT_EQ(U32(file, 0), LocalSignature);
  EXPECT_EQ(U16(file, LocalNameLength), 4u);  // the first local header is the real entry's
  // Header, "echt" and "da" are all that precedes the directory: 30 + 4 + 2 = 36.
  size_t central = LocalHeaderSize + 4 + 2;
  EXPECT_EQ(U32(file, central), CentralSignature);
  // The ghost's central record comes first and is skipped with its five-letter name; the record
  // behind it must point to offset 0.
  EXPECT_EQ(U32(file, central + CentralEntrySize + 5 + CentralLocalOffset), 0u);  // behind "geist"
}

}  // namespace
