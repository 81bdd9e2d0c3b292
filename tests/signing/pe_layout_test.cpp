// The named PE offsets against the real stub: each field read through them must say what
// objdump says of the same image. The checksum and the certificate-table entry are zero in
// the stub, so a copy with values of our own in them shows those two offsets as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extract/scan/imagecheck.h"
#include "extract/scan/pe_layout.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/signing/pe_layout.h"

namespace {

using signing::Get32;

uint32_t Get16(const std::vector<uint8_t>& file, uint32_t at) { return Get32(file, at) & 0xFFFF; }

std::string Objdump(const std::string& option, const std::string& path) {
  std::string command = "i686-w64-mingw32-objdump " + option + " '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// objdump -p: the header's "Name value" lines (hexadecimal except where noted), and the
// data directory's "Entry N address size" lines.
struct Dump {
  std::map<std::string, std::string> fields;
  std::map<int, std::pair<uint32_t, uint32_t>> directories;
};

Dump ReadDump(const std::string& path) {
  Dump dump;
  std::istringstream lines(Objdump("-p", path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, value;
    words >> name >> value;
    if (name == "Entry" && value.size() == 1) {  // the index in hexadecimal
      std::string address, size;
      words >> address >> size;
      dump.directories[std::stoi(value, nullptr, 16)] = {(uint32_t)std::stoul(address, nullptr, 16), (uint32_t)std::stoul(size, nullptr, 16)};
    } else if (!name.empty() && !value.empty() && !dump.fields.count(name)) {
      dump.fields[name] = value;
    }
  }
  return dump;
}

uint32_t Hex(const Dump& dump, const std::string& name) { return (uint32_t)std::stoul(dump.fields.at(name), nullptr, 16); }

class PeLayout : public testing::Test {
 protected:
  void SetUp() override {
    path = mksfxtest::RealStub();
    if (path.empty()) GTEST_SKIP() << "no stub at " STUB_PATH;
    image = scratch::ReadFile(path);
    dump = ReadDump(path);
    if (dump.fields.empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump missing";
    pe = Get32(image, PeHeaderPointerAt);
    optional = pe + PeOptionalHeaderAt;
  }
  std::string path;
  std::vector<uint8_t> image;
  Dump dump;
  uint32_t pe = 0, optional = 0;
};

TEST_F(PeLayout, NamesTheFieldsOfTheRealStub) {
  ASSERT_GE(image.size(), PeMzHeaderSize);
  EXPECT_EQ(pe, ImagePeOffset);
  EXPECT_EQ(Get32(image, pe), PeSignature);
  EXPECT_EQ(Get16(image, optional + PeOptMagicAt), PePe32Magic);
  EXPECT_EQ(Hex(dump, "Magic"), PePe32Magic);
  EXPECT_EQ(std::to_string(Get16(image, optional + PeOptSubsystemVersionAt)), dump.fields.at("MajorSubsystemVersion"));
  EXPECT_EQ(std::to_string(Get16(image, optional + PeOptSubsystemVersionAt + 2)), dump.fields.at("MinorSubsystemVersion"));
  EXPECT_EQ(Get32(image, optional + PeOptChecksumAt), Hex(dump, "CheckSum"));
  EXPECT_EQ(Get32(image, optional + PeOptDirectoryCountAt), Hex(dump, "NumberOfRvaAndSizes"));
  ASSERT_FALSE(dump.directories.empty());
  for (const auto& [index, entry] : dump.directories) {
    uint32_t at = optional + PeOptDirectoriesAt + index * PeDirectoryEntrySize;
    EXPECT_EQ(Get32(image, at), entry.first) << "directory " << index;
    EXPECT_EQ(Get32(image, at + PeDirectorySizeAt), entry.second) << "directory " << index;
  }
  EXPECT_EQ(Get32(image, optional + PeResourceDirectoryAt), dump.directories.at(2).first);
  EXPECT_EQ(Get32(image, optional + PeCertificateDirectoryAt), dump.directories.at(4).first);

  // The section table: objdump -h lists "index name size VMA LMA file-offset alignment".
  uint32_t imageBase = Hex(dump, "ImageBase");
  uint32_t table = optional + Get16(image, pe + PeOptionalHeaderSizeAt);
  uint32_t sections = Get16(image, pe + PeSectionCountAt);
  std::istringstream lines(Objdump("-h", path));
  std::string line;
  uint32_t seen = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    uint32_t index;
    std::string name, size, vma, lma, offset;
    if (!(words >> index >> name >> size >> vma >> lma >> offset) || name[0] != '.') continue;
    ASSERT_LT(index, sections);
    uint32_t header = table + index * PeSectionHeaderSize;
    EXPECT_EQ(std::string((const char*)&image[header], name.size()), name);
    EXPECT_EQ(Get32(image, header + PeSectionAddressAt), std::stoul(vma, nullptr, 16) - imageBase) << name;
    if (Get32(image, header + PeSectionRawSizeAt) != 0) {
      EXPECT_EQ(Get32(image, header + PeSectionRawAt), std::stoul(offset, nullptr, 16)) << name;
    }
    seen++;
  }
  EXPECT_EQ(seen, sections);
}

// The two fields a signing tool writes, where the image check and the stamp step fold zeros.
TEST_F(PeLayout, NamesTheSigningFields) {
  std::vector<uint8_t> changed = image;
  signing::PeFields fields = signing::FindPeFields(changed);
  EXPECT_EQ(fields.checksumAt, ImageChecksumOffset);
  EXPECT_EQ(fields.certificateAt, ImageCertDirOffset);
  signing::Put32(changed, ImageChecksumOffset, 0x12345678);
  signing::Put32(changed, ImageCertDirOffset, 0x00ABC000);
  signing::Put32(changed, ImageCertDirOffset + PeDirectorySizeAt, 0x00000420);
  scratch::Folder folder;
  std::string copy = folder / "changed.exe";
  scratch::WriteFile(copy, changed);
  Dump changedDump = ReadDump(copy);
  EXPECT_EQ(Hex(changedDump, "CheckSum"), 0x12345678u);
  EXPECT_EQ(changedDump.directories.at(4), std::make_pair(0x00ABC000u, 0x00000420u));
}

}  // namespace
