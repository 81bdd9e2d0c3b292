// The stub's version as mksfx --list reads it from the version resource: the project's
// version from the real stub, nothing from an image without one, and no read outside the
// image however its headers are broken.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/stub.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

using foreign::Quote;
using mksfxtest::Mksfx;

std::vector<uint8_t> RealStubBytes() {
  return mksfxtest::RealStub().empty() ? std::vector<uint8_t>() : scratch::ReadFile(mksfxtest::RealStub());
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

TEST(StubVersion, IsTheProjectVersionInTheRealStub) {
  std::vector<uint8_t> stub = RealStubBytes();
  if (stub.empty()) GTEST_SKIP() << "no Win32 build beside this one";
  EXPECT_EQ(stub::Version(stub), KORVALIN_VERSION);
}

TEST(StubVersion, IsEmptyForImagesWithoutOne) {
  std::vector<uint8_t> fake = scratch::ReadFile(KORVALIN_TEST_IMAGE);  // MZ, PE, no sections
  for (const std::vector<uint8_t>& image : {std::vector<uint8_t>(), std::vector<uint8_t>{'M', 'Z'},
                                            std::vector<uint8_t>(4096, 0), fake})
    EXPECT_EQ(stub::Version(image), "");
}

TEST(StubVersion, StaysInsideTruncatedAndDamagedImages) {
  std::vector<uint8_t> stub = RealStubBytes();
  if (stub.empty()) GTEST_SKIP() << "no Win32 build beside this one";
  // The resource section's place in the file, from the section table.
  uint32_t pe = Get32(stub, 0x3C), sections = stub[pe + 6], table = pe + 24 + (stub[pe + 20] | stub[pe + 21] << 8);
  uint32_t resourceRva = Get32(stub, pe + 24 + 96 + 16), resourceAt = 0, resourceEnd = 0;
  for (uint32_t i = 0; i < sections; i++)
    if (Get32(stub, table + 40 * i + 12) == resourceRva) {
      resourceAt = Get32(stub, table + 40 * i + 20);
      resourceEnd = resourceAt + Get32(stub, table + 40 * i + 16);
    }
  ASSERT_GT(resourceAt, 0u);
  ASSERT_LE(resourceEnd, stub.size());

  // Cut short: nothing until the whole resource section is there.
  for (size_t length = 0; length < resourceEnd; length += 97) {
    std::vector<uint8_t> cut(stub.begin(), stub.begin() + length);
    EXPECT_EQ(stub::Version(cut), "") << length;
  }
  // Each word of the headers and of the resource directory's start set to all ones or to
  // a large count: the version or nothing, and never a read beyond the image (the
  // sanitizer build watches).
  std::vector<size_t> words;
  for (size_t at = 0x3C; at < table + 40 * sections; at += 2) words.push_back(at);
  for (size_t at = resourceAt; at < resourceAt + 256; at += 2) words.push_back(at);
  for (size_t at : words)
    for (uint32_t value : {0xFFFFFFFFu, 0x7FFF7FFFu}) {
      std::vector<uint8_t> damaged = stub;
      std::memcpy(&damaged[at], &value, 4);
      std::string version = stub::Version(damaged);
      EXPECT_TRUE(version.empty() || version == KORVALIN_VERSION) << at << ": " << version;
    }
}

TEST(StubVersion, ListShowsIt) {
  scratch::Folder folder;
  mksfxtest::MakeTree(folder / "src", {{"a.txt", scratch::Prose(500, 15)}});
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " " + Quote(folder / "src") + " -o " +
                  Quote(folder / "fake.exe")).status, 0);
  foreign::Result fake = Mksfx("--list " + Quote(folder / "fake.exe"));
  EXPECT_NE(fake.output.find("Signed: no\nStub version: none\n"), std::string::npos) << fake.output;
  if (mksfxtest::RealStub().empty()) GTEST_SKIP() << "no Win32 build beside this one";
  ASSERT_EQ(Mksfx("-q --stub " + Quote(mksfxtest::RealStub()) + " " + Quote(folder / "src") + " -o " +
                  Quote(folder / "real.exe")).status, 0);
  foreign::Result real = Mksfx("--list " + Quote(folder / "real.exe"));
  EXPECT_NE(real.output.find(std::string("Signed: no\nStub version: ") + KORVALIN_VERSION + "\n"), std::string::npos)
      << real.output;
}

}  // namespace
