// A real-sized pack: a few thousand files, about 200 MB, generated here. mksfx packs it,
// its own --test decodes every entry, the general archivers check it, and the native runner
// extracts it through the whole extractor; every file must come back byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;

// UTF-8 to code page 1252 for the Latin-1 letters our names use: the stand-in writes names
// in the ANSI code page, as Windows' A calls do.
std::string ToAnsi(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = (unsigned char)utf8[i];
    if (c == 0xC3 && i + 1 < utf8.size()) out += (char)(0xC0 + ((unsigned char)utf8[++i] & 0x3F));
    else out += (char)c;
  }
  return out;
}

struct Tree {
  std::map<std::string, std::vector<uint8_t>> files;  // relative UTF-8 path -> content
  uint64_t bytes = 0;
};

// Deterministic: sizes and kinds from a counter, not from a clock.
Tree Generate(const std::string& root) {
  static const char* const folders[] = {"bin", "daten", "doku/handbuch", "doku/bilder", "Übersetzungen/de",
                                        "Übersetzungen/fr", "lib/ext/alt", "tief/eins/zwei/drei/vier", "leer ordner"};
  static const char* const stems[] = {"readme", "Größe", "bericht", "daten", "tabelle", "bild", "modul", "änderung"};
  static const char* const extensions[] = {".txt", ".bin", ".dat", ".log", ".csv", ""};
  Tree tree;
  const int count = 3200;
  for (int i = 0; i < count; i++) {
    std::string folder = folders[i % 9];
    std::string name = std::string(stems[(i / 9) % 8]) + " " + std::to_string(i) + extensions[i % 6];
    size_t size;
    if (i % 400 == 7) size = 12000000 + (size_t)(i % 5) * 1000000;  // a few large files
    else if (i % 25 == 3) size = 200000 + (size_t)(i % 13) * 37000;  // some medium ones
    else size = (size_t)(i * 7919 % 40000);                          // many small ones, some empty
    std::vector<uint8_t> content;
    switch (i % 4) {
      case 0: content = scratch::Noise(size, (uint32_t)i); break;                  // incompressible
      case 1: content.assign(size, (uint8_t)(i & 0xFF)); break;                     // one byte repeated
      default: content = scratch::Prose(size, (uint32_t)i); break;                  // text
    }
    std::string path = folder + "/" + name;
    tree.bytes += content.size();
    tree.files[path] = std::move(content);
  }
  for (const auto& [path, content] : tree.files) {
    fs::create_directories(fs::path(root) / fs::path(path).parent_path());
    scratch::WriteFile((fs::path(root) / path).string(), content);
  }
  fs::create_directories(fs::path(root) / "ganz leer");
  return tree;
}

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
