// What the image check of a signed file costs: it reads the whole file once more for the PE
// checksum. Measured on a 100 MB file, signed and unsigned, and printed; nothing is asserted
// about the times (speed belongs to the benchmarks), only that both files pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/signing/locate_in_process.h"
#include "tests/signing/test_signer.h"

namespace {

using foreign::Quote;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs of the locate-and-check step, the file in the page cache.
double BestLocate(const signing::InProcessLocator& locator, int* found) {
  double best = 1e9;
  for (int i = 0; i < 3; i++) {
    auto start = std::chrono::steady_clock::now();
    *found = locator.Locate();
    best = std::min(best, Seconds(start));
  }
  return best;
}

TEST(CheckCost, HundredMegabyteSignedFile) {
  if (mksfxtest::RealStub().empty()) GTEST_SKIP() << "no stub at " STUB_PATH;
  if (!signing::ToolsInstalled()) GTEST_SKIP() << "openssl or osslsigncode missing";
  scratch::Folder folder;
  signing::TestSigner signer(folder.path());
  ASSERT_TRUE(signer.ok()) << signer.failure();
  std::filesystem::create_directories(folder / "src");
  scratch::WriteFile(folder / "src/daten.bin", scratch::Noise(100u << 20, 5));
  std::string plain = folder / "drive/plain.exe", signedFile = folder / "drive/paket.exe";
  std::filesystem::create_directories(folder / "drive");
  foreign::Result pack = mksfxtest::Mksfx("-q --method store --stub " + Quote(mksfxtest::RealStub()) + " " +
                                          Quote(folder / "src") + " -o " + Quote(plain));
  ASSERT_EQ(pack.status, 0) << pack.output;
  auto start = std::chrono::steady_clock::now();
  foreign::Result sign = signer.Sign(plain, signedFile);
  ASSERT_EQ(sign.status, 0) << sign.output;
  double signing = Seconds(start);

  start = std::chrono::steady_clock::now();
  foreign::Result test = mksfxtest::Mksfx("--test " + Quote(signedFile));
  double fullTest = Seconds(start);
  EXPECT_EQ(test.status, 0) << test.output;

  signing::InProcessLocator locator(folder / "drive");  // checks drive/paket.exe
  int found = -1;
  double signedCheck = BestLocate(locator, &found);
  EXPECT_GT(found, 0) << testing::PrintToString(locator.Boxes());
  std::filesystem::rename(plain, signedFile);
  double unsignedCheck = BestLocate(locator, &found);
  EXPECT_GT(found, 0) << testing::PrintToString(locator.Boxes());

  double checksum = signedCheck - unsignedCheck;
  std::printf("100 MiB file: osslsigncode sign %.2f s, mksfx --test %.2f s; locate and image check %.1f ms "
              "unsigned, %.1f ms signed: the PE checksum pass costs %.1f ms (%.0f MiB/s)\n",
              signing, fullTest, unsignedCheck * 1000, signedCheck * 1000, checksum * 1000,
              100.0 / std::max(checksum, 1e-6));
  RecordProperty("unsigned_check_ms", std::to_string(unsignedCheck * 1000));
  RecordProperty("signed_check_ms", std::to_string(signedCheck * 1000));
}

}  // namespace
