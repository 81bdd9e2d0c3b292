// The big tree once more, extracted this time by the real stub under Wine: mksfx packs it,
// its own --test decodes every entry, and the stub started through scripts/wine-run.sh must
// write every file back byte for byte with its time, into a folder the host then reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/large/big_tree.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(BigTreeWine, StubUnderWineExtractsByteForByte) {
  std::string stub = mksfxtest::RealStub();
  if (stub.empty()) GTEST_SKIP() << "no stub at " << STUB_PATH;
  if (access(SFXDRIVE_PATH, R_OK) != 0) GTEST_SKIP() << "no Wine driver at " << SFXDRIVE_PATH;
  if (foreign::Run("command -v wine").status != 0) GTEST_SKIP() << "no wine";

  scratch::Folder folder;
  std::string src = folder / "src";
  auto start = std::chrono::steady_clock::now();
  bigtree::Tree tree = bigtree::Generate(src);
  ASSERT_GT(tree.bytes, 190000000u);
  std::string out = folder / "paket.exe";
  foreign::Result pack =
      mksfxtest::Mksfx("-q --stub " + Quote(stub) + " " + Quote(src) + " -o " + Quote(out), "TZ=CET-1");
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::printf("generated and packed %zu files, %llu bytes, into %llu bytes in %.1f s\n", tree.files.size(),
              (unsigned long long)tree.bytes, (unsigned long long)fs::file_size(out), SecondsSince(start));

  foreign::Result test = mksfxtest::Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output.substr(0, 4000);
  EXPECT_NE(test.output.find("No errors: all "), std::string::npos) << test.output.substr(test.output.size() - 500);

  // Drive D: is folder/root/d for the run; Wine keeps the names in UTF-8 on the host.
  start = std::chrono::steady_clock::now();
  foreign::Result run = mksfxtest::ExtractUnderWine(folder, out, "KORVALIN_WINE_TIMEOUT=600");
  double wineSeconds = SecondsSince(start);
  std::printf("the stub under Wine extracted them in %.1f s\n", wineSeconds);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, mksfxtest::ExtractedUnderWine);

  std::string target = folder / "root/d/Ziel";
  size_t found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    if (entry.is_regular_file()) found++;
  }
  EXPECT_EQ(found, tree.files.size());
  EXPECT_TRUE(fs::is_directory(target + "/ganz leer"));
  for (const auto& [path, content] : tree.files) {
    std::string extracted = target + "/" + path;
    ASSERT_TRUE(fs::exists(extracted)) << path;
    ASSERT_EQ(scratch::ReadFile(extracted), content) << path;
    // DOS times have two-second steps; packer and Wine both run in UTC+1.
    struct stat original {}, copy {};
    stat((fs::path(src) / path).c_str(), &original);
    stat(extracted.c_str(), &copy);
    EXPECT_LE(original.st_mtime - copy.st_mtime, 2) << path;
    EXPECT_GE(original.st_mtime - copy.st_mtime, 0) << path;
  }
}

}  // namespace
