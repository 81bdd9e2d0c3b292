// The program image check catches every change of a single byte of the real stub.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/crc.h"
#include "decode/window.h"
#include "extract/scan/archive.h"
#include "extract/scan/imagecheck.h"
#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/extract/drive_test.h"
#include "tests/support/zip_layout.h"

namespace {

std::vector<uint8_t> ReadFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An end record of an archive without entries: its signature, then zeros.
std::vector<uint8_t> EmptyEnd() {
  std::vector<uint8_t> end = ziplayout::SignatureBytes(ziplayout::EndSignature);
  end.resize(EndRecordSize);
  return end;
}

class ImageCheckTest : public DriveTest {
 protected:
  std::filesystem::path file;
  void SetUp() override {
    DriveTest::SetUp();
    file = root / "c/paket.exe";
  }

  // The image followed by an archive that is nothing but an end record.
  void Write(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> bytes = image, end = EmptyEnd();
    bytes.insert(bytes.end(), end.begin(), end.end());
    std::ofstream(file, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
  int Locate() {
    state.aborted = 0;
    state.archiveFile = CreateFileA("C:\\paket.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    BeginArchive();
    int found = FindSignature(0, KindLocal, KindEnd, "ZIP-Archiv nicht gefunden.");
    CloseHandle(state.archiveFile);
    return found;
  }

  void EveryByte(const std::vector<uint8_t>& image) {
    Write(image);
    ASSERT_EQ(Locate(), (int)image.size()) << "the intact image passes";
    int fd = open(file.c_str(), O_WRONLY);
    size_t covered = image.size() + SignatureSize;
    size_t missed = 0;
    std::vector<uint8_t> signature = ziplayout::SignatureBytes(ziplayout::EndSignature);
    for (size_t p = 0; p < covered; p++) {
      uint8_t original = p < image.size() ? image[p] : signature[p - image.size()];
      for (uint8_t bit : {(uint8_t)0x01, (uint8_t)0x80}) {
        uint8_t flipped = original ^ bit;
        pwrite(fd, &flipped, 1, (off_t)p);
        if (Locate() >= 0) missed++;
      }
      pwrite(fd, &original, 1, (off_t)p);
    }
    close(fd);
    EXPECT_EQ(missed, 0u) << "bit flips that went unnoticed";
    host::Transcript().clear();
  }
};

TEST_F(ImageCheckTest, TestImageEveryByte) { EveryByte(ReadFileBytes(KORVALIN_TEST_IMAGE)); }

TEST_F(ImageCheckTest, RealStubEveryByte) {
  std::vector<uint8_t> stub = ReadFileBytes(KORVALIN_STUB);
  if (stub.empty()) GTEST_SKIP() << "no stub built at " << KORVALIN_STUB;
  EveryByte(stub);
}

TEST_F(ImageCheckTest, DamageIsReportedAndSigningFieldsMustBeZero) {
  std::vector<uint8_t> image = ReadFileBytes(KORVALIN_TEST_IMAGE);
  image[ImageChecksumOffset] = 1;  // a checksum in an unsigned file
  Write(image);
  EXPECT_EQ(Locate(), -1);
  EXPECT_EQ(state.aborted, 1);
  ASSERT_EQ(host::Transcript().size(), 1u);
  EXPECT_EQ(host::Transcript()[0], "box Fehler \"Der Selbstentpacker ist besch\xC3\xA4" "digt.\" ok error -> ok");
}

// Signs a file the way Authenticode does, with a made-up certificate: pad to 8 bytes, append
// the table, point the directory entry at it, and write the PE checksum of the result.
std::vector<uint8_t> FakeSign(std::vector<uint8_t> file) {
  while (file.size() % 8) file.push_back(0);
  uint32_t offset = (uint32_t)file.size(), size = 64;
  for (uint32_t i = 0; i < size; i++) file.push_back((uint8_t)(0xA5 ^ i));
  auto put = [&](uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) file[at + k] = (uint8_t)(v >> (8 * k));
  };
  put(ImageCertDirOffset, offset);
  put(ImageCertDirOffset + 4, size);
  put(ImageChecksumOffset, 0);
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i >= ImageChecksumOffset && i < ImageChecksumOffset + 4) continue;
    sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  put(ImageChecksumOffset, (uint32_t)((sum & 0xFFFF) + (sum >> 16) + file.size()));
  return file;
}

class SignedImage : public ImageCheckTest {
 protected:
  std::vector<uint8_t> signedFile;
  size_t imageSize = 0;
  void SetUp() override {
    ImageCheckTest::SetUp();
    std::vector<uint8_t> image = ReadFileBytes(KORVALIN_TEST_IMAGE);
    imageSize = image.size();
    std::vector<uint8_t> end = EmptyEnd();
    image.insert(image.end(), end.begin(), end.end());
    signedFile = FakeSign(image);
  }
  void WriteRaw(const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
};

TEST_F(SignedImage, PassesAndBoundsTheArchive) {
  WriteRaw(signedFile);
  EXPECT_EQ(Locate(), (int)imageSize);
  EXPECT_EQ(archiveEnd, signedFile.size() - 64);
  EXPECT_TRUE(host::Transcript().empty());
}

// The checksum pass reads the file through the output window; the first entry must still
// find zeros before its own output there, as in an unsigned file.
TEST_F(SignedImage, TheWindowHoldsZerosAfterTheChecksumPass) {
  WriteRaw(signedFile);
  ASSERT_EQ(Locate(), (int)imageSize);
  int nonZero = 0;
  for (uint8_t b : window.windowBytes) nonZero += b != 0;
  EXPECT_EQ(nonZero, 0);
}

TEST_F(SignedImage, EveryByteOfImageChecksumAndDirectoryMatters) {
  size_t missed = 0;
  for (size_t p = 0; p < imageSize; p++) {
    std::vector<uint8_t> changed = signedFile;
    changed[p] ^= 0x01;
    WriteRaw(changed);
    if (Locate() >= 0) missed++;
  }
  EXPECT_EQ(missed, 0u);
}

TEST_F(SignedImage, CertificateMustEndTheFileBehindTheArchive) {
  std::vector<uint8_t> longer = signedFile;
  longer.push_back(0);  // something after the certificate table
  WriteRaw(longer);
  EXPECT_EQ(Locate(), -1);
  // An unsigned file whose directory entry names the archive as its certificate table.
  std::vector<uint8_t> inside(signedFile.begin(), signedFile.begin() + (long)(imageSize + EndRecordSize));
  for (int k = 0; k < 8; k++) inside[ImageCertDirOffset + k] = 0;
  for (int k = 0; k < 8; k++) inside[ImageChecksumOffset + (k < 4 ? k : 0)] = 0;
  inside[ImageCertDirOffset] = (uint8_t)imageSize;
  inside[ImageCertDirOffset + 1] = (uint8_t)(imageSize >> 8);
  inside[ImageCertDirOffset + 4] = EndRecordSize;
  WriteRaw(inside);
  EXPECT_EQ(Locate(), -1);
  std::vector<uint8_t> zeroDirectory = signedFile;
  for (int k = 0; k < 8; k++) zeroDirectory[ImageCertDirOffset + k] = 0;
  WriteRaw(zeroDirectory);
  EXPECT_EQ(Locate(), -1) << "an unsigned file with a checksum";
}

}  // namespace
