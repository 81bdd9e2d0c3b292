// A file built by mksfx and signed by osslsigncode with a certificate made here: the signing
// tool accepts its own work, the general archivers still read the archive, mksfx reports it
// signed, and the extractor's image check passes it while any change of a single byte of
// the image, of the PE checksum field or of the certificate-table directory entry is damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/signing/locate_in_process.h"
#include "tests/signing/pe_layout.h"
#include "tests/signing/test_signer.h"
#include "tests/support/zip_layout.h"

namespace {

using foreign::Quote;
using signing::Get32;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Built {
  scratch::Folder folder;
  std::string plain, signedFile, skipped;
  std::unique_ptr<signing::TestSigner> signer;
  foreign::Result packed, signature;
};

class SignedFile : public testing::Test {
 protected:
  // One certificate, one build and one signature for every test here.
  static void SetUpTestSuite() {
    built = new Built;
    if (mksfxtest::RealStub().empty()) {
      built->skipped = "no stub at " STUB_PATH;
      return;
    }
    if (!signing::ToolsInstalled()) {
      built->skipped = "openssl or osslsigncode missing";
      return;
    }
    built->signer = std::make_unique<signing::TestSigner>(built->folder.path());
    mksfxtest::MakeTree(built->folder / "src", mksfxtest::MixedTree());
    built->plain = built->folder / "plain.exe";
    built->signedFile = built->folder / "signed.exe";
    built->packed = mksfxtest::Mksfx("-q --stub " + Quote(mksfxtest::RealStub()) + " " + Quote(built->folder / "src") +
                                     " -o " + Quote(built->plain));
    if (built->packed.status == 0 && built->signer->ok()) {
      built->signature = built->signer->Sign(built->plain, built->signedFile);
    }
  }
  static void TearDownTestSuite() {
    delete built;
    built = nullptr;
  }
  void SetUp() override {
    if (!built->skipped.empty()) GTEST_SKIP() << built->skipped;
    ASSERT_TRUE(built->signer->ok()) << built->signer->failure();
    ASSERT_EQ(built->packed.status, 0) << built->packed.output;
    ASSERT_EQ(built->signature.status, 0) << built->signature.output;
    plain = scratch::ReadFile(built->plain);
    signedBytes = scratch::ReadFile(built->signedFile);
    fields = signing::FindPeFields(signedBytes);
    ASSERT_NE(fields.checksumAt, 0u) << "no PE32 image";
  }

  static Built* built;
  std::vector<uint8_t> plain, signedBytes;
  signing::PeFields fields;
};

Built* SignedFile::built = nullptr;

TEST_F(SignedFile, OsslsigncodeVerifiesWhatItSigned) {
  foreign::Result verify = built->signer->Verify(built->signedFile);
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_TRUE(Contains(verify.output, "Signature verification: ok")) << verify.output;
  // What signing did: the two fields, padding to eight bytes, the table at the end.
  uint32_t table = Get32(signedBytes, fields.certificateAt), size = Get32(signedBytes, fields.certificateAt + 4);
  EXPECT_EQ(table, (plain.size() + 7) / 8 * 8);
  EXPECT_EQ((size_t)table + size, signedBytes.size());
  EXPECT_EQ(Get32(signedBytes, fields.checksumAt), signing::PeChecksum(signedBytes, fields))
      << "our PE checksum and osslsigncode's disagree";
  std::vector<uint8_t> unsignedView(signedBytes.begin(), signedBytes.begin() + (long)plain.size());
  for (uint32_t at : {fields.checksumAt, fields.certificateAt, fields.certificateAt + 4}) {
    signing::Put32(unsignedView, at, 0);
  }
  EXPECT_TRUE(unsignedView == plain) << "signing changed more than the checksum and the directory entry";
}

TEST_F(SignedFile, GeneralArchiversStillReadIt) {
  std::string file = Quote(built->signedFile);
  foreign::Result unzip = foreign::Run("unzip -t " + file);
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_TRUE(Contains(unzip.output, "No errors detected")) << unzip.output;
  foreign::Result sevenZip = foreign::Run("7z t " + file);
  EXPECT_EQ(sevenZip.status, 0) << sevenZip.output;
  EXPECT_TRUE(Contains(sevenZip.output, "Everything is Ok")) << sevenZip.output;
  // Told it is a ZIP file, 7z only notes the certificate table as the tail behind the end record.
  foreign::Result asZip = foreign::Run("7z t -tzip " + file);
  EXPECT_EQ(asZip.status, 0) << asZip.output;
  EXPECT_TRUE(Contains(asZip.output, "Everything is Ok")) << asZip.output;
  uint32_t tail = (uint32_t)signedBytes.size() - (signing::EndRecord(plain) + EndRecordSize);
  EXPECT_TRUE(Contains(asZip.output, "Tail Size = " + std::to_string(tail))) << asZip.output;
  EXPECT_EQ(foreign::PythonListing(built->signedFile).status, 0);
  EXPECT_EQ(foreign::Run("bsdtar -tf " + file + " >/dev/null").output, "");
}

TEST_F(SignedFile, MksfxReportsItSignedAndSound) {
  std::string table = "certificate table of " + std::to_string(Get32(signedBytes, fields.certificateAt + 4)) +
                      " bytes at offset " + std::to_string(Get32(signedBytes, fields.certificateAt));
  foreign::Result list = mksfxtest::Mksfx("--list " + Quote(built->signedFile));
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(Contains(list.output, "Self-check: passes\nSigned: yes, " + table + "\n")) << list.output;
  foreign::Result test = mksfxtest::Mksfx("--test " + Quote(built->signedFile));
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_TRUE(Contains(test.output, "the self-check passes, signed, " + table)) << test.output;
  EXPECT_TRUE(Contains(test.output, "No errors: all ")) << test.output;
  EXPECT_TRUE(Contains(mksfxtest::Mksfx("--list " + Quote(built->plain)).output, "Self-check: passes\nSigned: no\n"));

  std::vector<uint8_t> changed = signedBytes;
  changed[fields.certificateAt + 4] ^= 0x08;  // the table's size
  scratch::WriteFile(built->folder / "changed.exe", changed);
  foreign::Result refused = mksfxtest::Mksfx("--test " + Quote(built->folder / "changed.exe"));
  EXPECT_NE(refused.status, 0) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "FAILED  (image): the extractor says \"Der Selbstentpacker ist besch\xC3\xA4"
                                       "digt.\"")) << refused.output;
}

// An end record inside the certificate table, the checksum made to match: the self-check
// passes, but other tools read the archive that record names, so the extractor refuses the
// file and --test says so.
TEST_F(SignedFile, SecondArchiveInTheTableFailsTheTest) {
  std::vector<uint8_t> forged = signedBytes;
  std::vector<uint8_t> end = ziplayout::SignatureBytes(ziplayout::EndSignature);
  end.resize(EndRecordSize, 0);
  std::copy(end.begin(), end.end(), forged.end() - EndRecordSize - 8);
  signing::Put32(forged, fields.checksumAt, signing::PeChecksum(forged, fields));
  scratch::WriteFile(built->folder / "second.exe", forged);
  foreign::Result test = mksfxtest::Mksfx("--test " + Quote(built->folder / "second.exe"));
  EXPECT_EQ(test.status, 1) << test.output;
  EXPECT_TRUE(Contains(test.output, "FAILED  (archive): the extractor says \"Das Archiv ist besch\xC3\xA4"
                                    "digt.\"")) << test.output;
}

TEST_F(SignedFile, ImageCheckPassesItAndEndsTheArchiveAtTheTable) {
  scratch::Folder drive;
  signing::InProcessLocator locator(drive.path());
  locator.Write(signedBytes);
  EXPECT_EQ(locator.Locate(), (int)signing::FirstSignature(signedBytes));
  EXPECT_TRUE(locator.Boxes().empty());
  EXPECT_EQ(locator.ArchiveEnd(), Get32(signedBytes, fields.certificateAt));
  locator.Write(plain);
  EXPECT_EQ(locator.Locate(), (int)signing::FirstSignature(plain));
  EXPECT_TRUE(locator.Boxes().empty());
}

// A second signature nested into the first (dual signing) stays inside the one table.
TEST_F(SignedFile, NestedSecondSignatureIsAcceptedToo) {
  std::string nested = built->folder / "nested.exe";
  foreign::Result sign = built->signer->Sign(built->signedFile, nested, "-nest -h sha512");
  ASSERT_EQ(sign.status, 0) << sign.output;
  foreign::Result verify = built->signer->Verify(nested);
  EXPECT_TRUE(Contains(verify.output, "Number of verified signatures: 2")) << verify.output;
  std::vector<uint8_t> bytes = scratch::ReadFile(nested);
  EXPECT_GT(Get32(bytes, fields.certificateAt + 4), Get32(signedBytes, fields.certificateAt + 4));
  scratch::Folder drive;
  signing::InProcessLocator locator(drive.path());
  locator.Write(bytes);
  EXPECT_EQ(locator.Locate(), (int)signing::FirstSignature(bytes));
  EXPECT_TRUE(locator.Boxes().empty()) << testing::PrintToString(locator.Boxes());
}

// Every byte the image check covers: the image itself up to and including the first
// record's signature. The twelve signing bytes take every other value; every other byte
// one changed bit, a different one from position to position.
TEST_F(SignedFile, EveryChangedByteOfImageChecksumOrDirectoryIsDamage) {
  scratch::Folder drive;
  signing::InProcessLocator locator(drive.path());
  locator.Write(signedBytes);
  uint32_t covered = signing::FirstSignature(signedBytes) + 4;
  size_t tried = 0;
  std::vector<std::string> missed;
  for (uint32_t p = 0; p < covered; p++) {
    bool signingField = p - fields.checksumAt < 4 || p - fields.certificateAt < 8;
    std::vector<uint8_t> values;
    if (signingField) {
      for (int v = 0; v < 256; v++) if (v != signedBytes[p]) values.push_back((uint8_t)v);
    } else {
      values = {(uint8_t)(signedBytes[p] ^ (1 << (p % 8)))};
    }
    for (uint8_t v : values) {
      locator.Poke(p, v);
      tried++;
      if (locator.Locate() >= 0 || locator.Boxes() != std::vector<std::string>{signing::ImageDamagedBox}) {
        if (missed.size() < 20) missed.push_back(std::to_string(p) + "=" + std::to_string(v));
      }
    }
    locator.Poke(p, signedBytes[p]);
  }
  EXPECT_EQ(tried, (size_t)(covered - 12) + 12 * 255);
  EXPECT_TRUE(missed.empty()) << "changes not reported as a damaged image (offset=value): "
                              << testing::PrintToString(missed);
  EXPECT_GE(locator.Locate(), 0) << "the file is back as signed";
}

// Behind the image, the PE checksum over the whole file stands guard: the archive, the
// padding and the table are not in the image's reference, yet a changed byte is damage.
TEST_F(SignedFile, ChangesBehindTheImageAreCaughtByTheChecksum) {
  uint32_t first = signing::FirstSignature(signedBytes), end = signing::EndRecord(plain);
  uint32_t table = Get32(signedBytes, fields.certificateAt);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  auto changedAt = [&](uint32_t at) {
    std::vector<uint8_t> file = signedBytes;
    file[at] ^= 0x20;
    return file;
  };
  std::vector<uint8_t> longer = signedBytes, shorter = signedBytes;
  longer.push_back(0);
  shorter.pop_back();
  std::vector<Case> cases = {
      {"the first entry's data", changedAt(first + 40)},
      {"the end record", changedAt(end + ziplayout::EndEntriesTotal)},
      {"the first byte of the certificate table", changedAt(table)},
      {"the last byte of the file", changedAt((uint32_t)signedBytes.size() - 1)},
      {"a byte added behind the table", longer},
      {"the table's last byte cut off", shorter},
  };
  scratch::Folder drive;
  signing::InProcessLocator locator(drive.path());
  for (const Case& c : cases) {
    locator.Write(c.file);
    EXPECT_EQ(locator.Locate(), -1) << c.what;
    EXPECT_EQ(locator.Boxes(), std::vector<std::string>{signing::ImageDamagedBox}) << c.what;
  }
}

// Unsigned, the two fields must be zero: a checksum (as a linker writes one) or a directory
// entry that names part of the archive as a certificate table is damage.
TEST_F(SignedFile, UnsignedFileWithSigningFieldsSetIsDamaged) {
  uint32_t first = signing::FirstSignature(plain), end = signing::EndRecord(plain);
  uint32_t central = Get32(plain, end + ziplayout::EndDirectoryOffset);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  auto withChecksum = [&](uint32_t value) {
    std::vector<uint8_t> file = plain;
    signing::Put32(file, fields.checksumAt, value);
    return file;
  };
  auto claiming = [&](uint32_t offset) {
    std::vector<uint8_t> file = plain;
    signing::ClaimCertificateTable(file, fields, offset, false);
    return file;
  };
  std::vector<Case> cases = {
      {"the PE checksum of the file", withChecksum(signing::PeChecksum(plain, fields))},
      {"a checksum of 1", withChecksum(1)},
      {"a table from the first record on", claiming(first)},
      {"a table from inside the first entry", claiming(first + 40)},
      {"a table from the central directory on", claiming(central)},
      {"a table of just the end record", claiming(end)},
      {"a table of the last byte", claiming((uint32_t)plain.size() - 1)},
      {"an empty table at the end", claiming((uint32_t)plain.size())},
  };
  scratch::Folder drive;
  signing::InProcessLocator locator(drive.path());
  for (const Case& c : cases) {
    locator.Write(c.file);
    EXPECT_EQ(locator.Locate(), -1) << c.what;
    EXPECT_EQ(locator.Boxes(), std::vector<std::string>{signing::ImageDamagedBox}) << c.what;
  }
}

// Even with a checksum that matches, a certificate table that starts inside the archive
// ends the run with a damage message and exit code 1, through the whole walk.
TEST_F(SignedFile, ForgedTableInsideTheArchiveEndsInDamage) {
  std::string sfxrun = mksfxtest::Sfxrun();
  if (sfxrun.empty()) GTEST_SKIP() << "no native runner";
  uint32_t first = signing::FirstSignature(plain), end = signing::EndRecord(plain);
  uint32_t central = Get32(plain, end + ziplayout::EndDirectoryOffset);
  scratch::WriteFile(built->folder / "damage.scn", "dest set \"D:\\Ziel\"\ndest extract\nbox ok\n");
  for (uint32_t offset : {first, first + 40, central, end, end + SignatureSize, (uint32_t)plain.size() - 1}) {
    std::vector<uint8_t> file = plain;
    signing::ClaimCertificateTable(file, fields, offset, true);
    std::string exe = built->folder / "forged.exe", root = built->folder / ("root" + std::to_string(offset));
    scratch::WriteFile(exe, file);
    std::filesystem::create_directories(root + "/c");
    std::filesystem::create_directories(root + "/d");
    foreign::Result run = foreign::Run(Quote(sfxrun) + " --scenario " + Quote(built->folder / "damage.scn") +
                                       " --root " + Quote(root) + " " + Quote(exe));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nexit 1\n")) << "table at " << offset << ":\n" << run.output;
    bool damage = Contains(run.output, "box Fehler \"Der Selbstentpacker ist besch\xC3\xA4" "digt.\"") ||
                  Contains(run.output, "box Fehler \"Das Archiv ist besch\xC3\xA4" "digt.\"");
    EXPECT_TRUE(damage) << "table at " << offset << ":\n" << run.output;
  }
}

}  // namespace
