// A real-sized pack: a few thousand files, about 200 MB, generated here. mksfx packs it,
// its own --test decodes every entry, the general archivers check it, and the native runner
// extracts it through the whole extractor; every file must come back byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/large/big_tree.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;

using bigtree::Generate;
using bigtree::ToAnsi;
using bigtree::Tree;

TEST(BigTree, PacksTestsAndExtractsByteForByte) {
  scratch::Folder folder;
  std::string src = folder / "src";
  Tree tree = Generate(src);
  ASSERT_GT(tree.bytes, 190000000u);
  ASSERT_LT(tree.bytes, 230000000u);
  std::string stub = mksfxtest::RealStub().empty() ? mksfxtest::FakeStub(folder) : mksfxtest::RealStub();
  std::string out = folder / "paket.exe";
  foreign::Result pack = mksfxtest::Mksfx("-q --stub " + Quote(stub) + " " + Quote(src) + " -o " + Quote(out), "TZ=CET-1");
  ASSERT_EQ(pack.status, 0) << pack.output;

  foreign::Result test = mksfxtest::Mksfx("--test " + Quote(out));
  EXPECT_EQ(test.status, 0) << test.output.substr(0, 4000);
  EXPECT_NE(test.output.find("No errors: all "), std::string::npos);
  EXPECT_EQ(foreign::Complaints(out), "");

  std::string sfxrun = mksfxtest::Sfxrun();
  if (sfxrun.empty()) GTEST_SKIP() << "no native runner built; extraction not checked";
  std::string root = folder / "root";
  fs::create_directories(root + "/c/Temp");
  scratch::WriteFile(folder / "scenario.txt",
                     "only native\nfreespace 8 512 1000000 2000000\ndest set \"C:\\Ziel\"\ndest extract\n");
  foreign::Result run = foreign::Run(Quote(sfxrun) + " --scenario " + Quote(folder / "scenario.txt") + " --root " +
                                     Quote(root) + " " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("exit 0"), std::string::npos) << run.output;

  std::string target = root + "/c/Ziel";
  size_t found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    if (entry.is_regular_file()) found++;
  }
  EXPECT_EQ(found, tree.files.size());
  EXPECT_TRUE(fs::is_directory(target + "/ganz leer"));
  for (const auto& [path, content] : tree.files) {
    std::string extracted = target + "/" + ToAnsi(path);
    ASSERT_TRUE(fs::exists(extracted)) << path;
    ASSERT_EQ(scratch::ReadFile(extracted), content) << path;
    // Times survive to the two seconds of DOS (both sides in UTC+1 here).
    struct stat original {}, copy {};
    stat((fs::path(src) / path).c_str(), &original);
    stat(extracted.c_str(), &copy);
    EXPECT_LE(original.st_mtime - copy.st_mtime, 2) << path;
    EXPECT_GE(original.st_mtime - copy.st_mtime, 0) << path;
  }
}

}  // namespace
