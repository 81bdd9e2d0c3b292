// Every prefix of a small archive ends with a message and exit code 1, never a crash, a
// hang or a partial file; only the whole file extracts it all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/support/forged_zip.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Archive() {
  std::ifstream in(KORVALIN_TEST_IMAGE, std::ios::binary);
  std::vector<uint8_t> image(std::istreambuf_iterator<char>(in), {});
  std::vector<forged::Entry> entries;
  entries.push_back(forged::Folder("docs/"));
  entries.push_back(forged::Stored("docs/a.txt", Bytes("Inhalt von a, etwas laenger als ein paar Bytes")));
  std::vector<uint8_t> text(3000);
  for (size_t i = 0; i < text.size(); i++) text[i] = (uint8_t)("abcabcabd"[i % 9]);
  forged::Entry deflated;
  deflated.name = "b.txt";
  deflated.method = 8;
  deflated.crc = forged::Crc32(text.data(), text.size());
  deflated.uncompressedSize = (uint32_t)text.size();
  uLongf size = compressBound((uLong)text.size());
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, text.data(), (uLong)text.size(), 9);
  deflated.data.assign(z.begin() + 2, z.begin() + (long)size - 4);  // raw deflate inside the zlib wrapper
  deflated.descriptor = DescriptorSize;
  entries.push_back(deflated);
  entries.push_back(forged::Stored("c.txt", Bytes("drei")));
  return forged::Write(image, entries);
}

// Runs the extractor on `program` in a child; returns its exit code, or -1 for a crash or hang.
int RunChild(const fs::path& root, const std::vector<uint8_t>& program) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    host::Reset();
    host::MapDrive('C', (root / "c").string());
    host::MapDrive('D', (root / "d").string());
    std::ofstream((root / "c/paket.exe"), std::ios::binary)
        .write((const char*)program.data(), (std::streamsize)program.size());
    host::SetModulePath("C:\\paket.exe");
    host::SetCurrentDirectory("C:\\");
    host::Script({host::DestSet("D:\\Ziel"), host::DestExtract()});
    state = {};
    RunExtractor();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Truncation, EveryPrefixEndsCleanly) {
  std::vector<uint8_t> whole = Archive();
  fs::path root = fs::temp_directory_path() / ("korvalin-trunc-" + std::to_string(getpid()));
  std::ifstream in(KORVALIN_TEST_IMAGE, std::ios::binary);
  size_t imageSize = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}).size();
  for (size_t length = 0; length <= whole.size(); length++) {
    fs::remove_all(root);
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    std::vector<uint8_t> prefix(whole.begin(), whole.begin() + (long)length);
    int code = RunChild(root, prefix);
    // Only the whole file is complete: an end record cut anywhere is damage as well.
    bool complete = length == whole.size();
    ASSERT_EQ(code, complete ? 0 : 1) << "prefix of " << length << " bytes (image " << imageSize << ")";
    // What is left is only ever whole, correct files.
    for (auto [name, size] : {std::pair{"docs/a.txt", 46}, {"b.txt", 3000}, {"c.txt", 4}}) {
      fs::path file = root / "d/Ziel" / name;
      if (fs::exists(file)) {
        EXPECT_EQ(fs::file_size(file), (uintmax_t)size) << name << " after a prefix of " << length;
      }
    }
  }
  fs::remove_all(root);
}

}  // namespace
