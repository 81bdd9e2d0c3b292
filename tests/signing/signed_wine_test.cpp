// The real stub under Wine, played through scripts/wine-run.sh: a file signed by osslsigncode
// extracts exactly as the same file unsigned, and a changed byte in the image, in the PE
// checksum field or in the certificate-table directory entry stops it before anything is
// written, as do signing fields set in an unsigned file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/signing/pe_layout.h"
#include "tests/signing/test_signer.h"
#include "tests/support/quiet_image_byte.h"
#include "tests/support/zip_layout.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;
using signing::Get32;

using mksfxtest::ExtractedUnderWine;
using mksfxtest::ExtractScenario;
// The two dest lines work the destination dialog, and the last line answers one box with OK. A run
// that is refused therefore meets the damage box right after the extract click, as Damaged spells
// out.
const char* const DamageScenario = "dest set \"D:\\Ziel\"\ndest extract\nbox ok\n";
// The expected transcript in UTF-8. The literal is split after \xA4 because a hex escape takes in
// every hex digit that follows, and the d of digt would otherwise become part of it.
const char* const Damaged =
    "dialog destination edit=\"C:\\Temp\\paket\"\n"
    "user set \"D:\\Ziel\"\n"
    "user extract\n"
    "dialog progress\n"
    "box Fehler \"Der Selbstentpacker ist besch\xC3\xA4" "digt.\" ok error -> ok\n"
    "exit 1\n";

// What a run left on drive D:, one line per file or folder: path, size, CRC-32, last-write
// time, mode and the DOS attributes Wine keeps in an extended attribute.
std::vector<std::string> Listing(const std::string& drive) {
  std::vector<std::string> lines;
  // A folder that was never made counts as an empty one. Without this test the directory iterator
  // would throw, and the damage tests could not compare a run that wrote nothing with an empty
  // list.
  if (!fs::exists(drive)) return lines;
  for (const auto& entry : fs::recursive_directory_iterator(drive)) {
    struct stat info {};
    // lstat describes a symbolic link itself, not its target, so a link in place of a file shows
    // up in the mode.
    lstat(entry.path().c_str(), &info);
    // getxattr adds no terminator, so the buffer starts zeroed and its last byte is kept back.
    // When the attribute is missing the call fails and the text stays empty.
    char attributes[64] = {};
    getxattr(entry.path().c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1);
    std::string line = fs::relative(entry.path(), drive).string();
    if (entry.is_regular_file()) {
      std::vector<uint8_t> data = scratch::ReadFile(entry.path().string());
      line += " " + std::to_string(data.size()) + " " + std::to_string(crc32(0, data.data(), (uInt)data.size())) +
              " " + std::to_string(info.st_mtime);
    } else {
      // Folders get a slash but no time, so two runs that differ only in when a folder was last
      // touched still compare equal.
      line += "/";
    }
    lines.push_back(line + " " + std::to_string(info.st_mode) + " " + attributes);
  }
  // The iterator promises no order, so two listings are only comparable once sorted.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What the suite builds once and its tests share. A non-empty `skipped` means that building
// stopped early and `signer` is null. `folder` stands first so that it is destroyed last, after
// the signer that works in it.
struct Built {
  scratch::Folder folder;
  std::string plain, signedFile, skipped;
  std::unique_ptr<signing::TestSigner> signer;
  foreign::Result packed, signature;
};

// Packing and signing run once per suite and land in `built`; SetUp then reads both files afresh
// for each test, so a test may change its byte vectors without touching the next one.
class SignedUnderWine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    built = new Built;
    // The first missing requirement gives the reason for the skip, and the later ones are not
    // probed.
    if (mksfxtest::RealStub().empty()) built->skipped = "no stub at " STUB_PATH;
    else if (access(SFXDRIVE_PATH, R_OK) != 0) built->skipped = "no Wine driver at " SFXDRIVE_PATH;
    else if (foreign::Run("command -v wine").status != 0) built->skipped = "no wine";
    else if (!signing::ToolsInstalled()) built->skipped = "openssl or osslsigncode missing";
    if (!built->skipped.empty()) return;
    built->signer = std::make_unique<signing::TestSigner>(built->folder.path());
    mksfxtest::MakeTree(built->folder / "src", mksfxtest::MixedTree());
    built->plain = built->folder / "plain.exe";
    built->signedFile = built->folder / "signed.exe";
    built->packed = mksfxtest::Mksfx("-q --stub " + Quote(mksfxtest::RealStub()) + " " + Quote(built->folder / "src") +
                                     " -o " + Quote(built->plain), "TZ=CET-1");
    // Signing needs both a packed file and a certificate. If either is missing, `signature` keeps
    // its default and SetUp reports the earlier step first.
    if (built->packed.status == 0 && built->signer->ok()) {
      built->signature = built->signer->Sign(built->plain, built->signedFile);
    }
  }
  static void TearDownTestSuite() {
    delete built;
    built = nullptr;
  }
  void SetUp() override {
    // This has to come first: after a skip `signer` is null, and the next line would dereference
    // it.
    if (!built->skipped.empty()) GTEST_SKIP() << built->skipped;
    ASSERT_TRUE(built->signer->ok()) << built->signer->failure();
    ASSERT_EQ(built->packed.status, 0) << built->packed.output;
    ASSERT_EQ(built->signature.status, 0) << built->signature.output;
    plain = scratch::ReadFile(built->plain);
    signedBytes = scratch::ReadFile(built->signedFile);
    // The offsets come from the signed file, but UnsignedFileWithSigningFieldsIsDamage uses them
    // on the plain one too. That rests on signing leaving these header fields where they were.
    fields = signing::FindPeFields(signedBytes);
    ASSERT_NE(fields.checksumAt, 0u);
  }

  // Plays the scenario against `file` under Wine; drive D: is folder/<name>/d afterwards.
  foreign::Result Play(const std::vector<uint8_t>& file, const std::string& name, const char* scenario) {
    // The name tells the program, scenario, error file and drive folder of one run from another's.
    // It must be new for each run, because an existing folder is accepted below and its old
    // contents would show up in the listing.
    std::string exe = built->folder / (name + ".exe"), scn = built->folder / (name + ".scn");
    std::string root = built->folder / name;
    scratch::WriteFile(exe, file);
    scratch::WriteFile(scn, std::string(scenario));
    fs::create_directories(root);
    return mksfxtest::PlayUnderWine(scn, exe, root, built->folder / (name + ".err"));
  }
  std::string Drive(const std::string& name) { return built->folder / (name + "/d"); }

  static Built* built;
  std::vector<uint8_t> plain, signedBytes;
  signing::PeFields fields;
};

Built* SignedUnderWine::built = nullptr;

TEST_F(SignedUnderWine, ExtractsLikeTheUnsignedFile) {
  foreign::Result unsignedRun = Play(plain, "unsigned", ExtractScenario);
  foreign::Result signedRun = Play(signedBytes, "signed", ExtractScenario);
  EXPECT_EQ(unsignedRun.status, 0);
  EXPECT_EQ(signedRun.status, 0);
  EXPECT_EQ(unsignedRun.output, ExtractedUnderWine);
  EXPECT_EQ(signedRun.output, ExtractedUnderWine);
  std::vector<std::string> unsignedTree = Listing(Drive("unsigned")), signedTree = Listing(Drive("signed"));
  EXPECT_EQ(signedTree, unsignedTree);
  // Equal trees could still be wrong in the same way, so the signed run is also held against the
  // source contents. A path ending in a slash stands for a folder.
  for (const mksfxtest::File& f : mksfxtest::MixedTree()) {
    std::string extracted = Drive("signed") + "/Ziel/" + f.path;
    if (f.path.back() == '/') EXPECT_TRUE(fs::is_directory(extracted)) << f.path;
    else EXPECT_EQ(scratch::ReadFile(extracted), f.content) << f.path;
  }
}

// A few of the positions the native test tries exhaustively; Wine still loads every one.
TEST_F(SignedUnderWine, ChangedImageChecksumOrDirectoryIsDamage) {
  // The offset taken as the border between image and archive: first - 1 is tried as the last byte
  // of the image, first + 40 as a byte of the archive.
  uint32_t first = signing::FirstSignature(signedBytes);
  // Each mask has a single bit. In the little-endian fields, 0x80 at checksumAt + 3 flips the top
  // bit of the checksum, 0x08 at certificateAt shifts the table offset by 8, and 0x01 at
  // certificateAt + 7 changes the table size by 0x01000000.
  struct Case {
    const char* name;
    uint32_t at;
    uint8_t mask;
  } cases[] = {
      {"dos-stub", 0x50, 0x10},
      {"image-body", (uint32_t)imagebytes::QuietImageByte(signedBytes), 0x10},
      {"image-last", first - 1, 0x10},
      {"checksum-low", fields.checksumAt, 0x01},
      {"checksum-high", fields.checksumAt + 3, 0x80},
      {"table-offset", fields.certificateAt, 0x08},
      {"table-size-high", fields.certificateAt + 7, 0x01},
      {"archive-data", first + 40, 0x20},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> changed = signedBytes;
    changed[c.at] ^= c.mask;
    foreign::Result run = Play(changed, c.name, DamageScenario);
    // The status of the played run is 0 even here; the stub's own exit code is the "exit 1" line
    // in the transcript.
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.output, Damaged) << c.name << " (offset " << c.at << ")";
    // An empty list means that not even the destination folder was made.
    EXPECT_EQ(Listing(Drive(c.name)), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(SignedUnderWine, UnsignedFileWithSigningFieldsIsDamage) {
  std::vector<uint8_t> checksum = plain, claim = plain;
  // The value is computed from the plain file itself, so the field is refused for being set at
  // all, not for holding a random number.
  signing::Put32(checksum, fields.checksumAt, signing::PeChecksum(plain, fields));
  // The directory offset from the end record lies inside the archive, so the claimed certificate
  // table covers ZIP data.
  uint32_t central = Get32(plain, signing::EndRecord(plain) + ziplayout::EndDirectoryOffset);
  signing::ClaimCertificateTable(claim, fields, central, false);
  for (auto [name, file] : {std::pair{"unsigned-checksum", checksum}, {"unsigned-table-in-archive", claim}}) {
    foreign::Result run = Play(file, name, DamageScenario);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.output, Damaged) << name;
    EXPECT_EQ(Listing(Drive(name)), std::vector<std::string>{}) << name;
  }
}

}  // namespace
