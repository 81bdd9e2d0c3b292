// The mksfx program under test, the stubs and the generated trees.
#include "tests/builder/mksfx_runner.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace mksfxtest {

foreign::Result Mksfx(const std::string& arguments, const std::string& environment) {
  return foreign::Run(environment + " " + foreign::Quote(MKSFX_PATH) + " " + arguments);
}

std::string FakeStub(const scratch::Folder& folder) {
  std::string path = folder / "stub.exe";
  scratch::WriteFile(path, scratch::ReadFile(KORVALIN_TEST_IMAGE));
  return path;
}

namespace {

// The CRC-32 register as the self-check keeps it: preset all ones, never complemented.
uint32_t Fold(uint32_t reg, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    reg ^= bytes[i];
    for (int bit = 0; bit < 8; bit++) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  }
  return reg;
}

uint32_t TableEntry(uint32_t index) {
  uint8_t byte = (uint8_t)index;
  return Fold(0, &byte, 1);
}

}  // namespace

std::string JunkStub(const scratch::Folder& folder, size_t size) {
  // The test image, whose register ends at the self-check's target, then noise, then four
  // bytes that lead the register back to that target: a stub of any size that passes.
  std::vector<uint8_t> image = scratch::ReadFile(KORVALIN_TEST_IMAGE);
  uint32_t target = Fold(0xFFFFFFFFu, image.data(), image.size());
  if (size > image.size() + 4) {
    std::vector<uint8_t> noise = scratch::JunkImage(size - image.size() - 4, 99);
    image.insert(image.end(), noise.begin(), noise.end());
    // The table entries' top bytes differ: each step back from the target names the entry
    // that step used, and the bytes follow forward from the register reached so far.
    uint32_t reg = target, index[4];
    for (int k = 3; k >= 0; k--) {
      for (uint32_t i = 0; i < 256; i++) {
        if ((TableEntry(i) >> 24) == (reg >> 24)) index[k] = i;
      }
      reg = (reg ^ TableEntry(index[k])) << 8;
    }
    reg = Fold(0xFFFFFFFFu, image.data(), image.size());
    for (int k = 0; k < 4; k++) {
      uint8_t byte = (uint8_t)(index[k] ^ (reg & 0xFF));
      image.push_back(byte);
      reg = Fold(reg, &byte, 1);
    }
  }
  std::string path = folder / "junk.exe";
  scratch::WriteFile(path, image);
  return path;
}

std::string RealStub() { return access(STUB_PATH, R_OK) == 0 ? STUB_PATH : ""; }

std::string Sfxrun() { return access(SFXRUN_PATH, X_OK) == 0 ? SFXRUN_PATH : ""; }

foreign::Result PlayUnderWine(const std::string& scenario, const std::string& program, const std::string& root,
                              const std::string& errors, const std::string& environment) {
  using foreign::Quote;
  return foreign::Run("{ KORVALIN_SFXDRIVE=" + Quote(SFXDRIVE_PATH) + " " + environment + " TZ=CET-1 bash " +
                      Quote(WINE_RUN_PATH) + " --scenario " + Quote(scenario) + " --root " + Quote(root) + " " +
                      Quote(program) + " 2>" + Quote(errors) + "; }");
}

const char* const ExtractScenario = "dest set \"D:\\Ziel\"\ndest extract\n";
const char* const ExtractedUnderWine =
    "dialog destination edit=\"C:\\Temp\\paket\"\n"
    "user set \"D:\\Ziel\"\n"
    "user extract\n"
    "dialog progress\n"
    "exit 0\n";

foreign::Result ExtractUnderWine(const scratch::Folder& folder, const std::string& program,
                                 const std::string& environment) {
  std::string root = folder / "root";
  std::filesystem::create_directories(root);
  scratch::WriteFile(folder / "auspacken.scn", ExtractScenario);
  return PlayUnderWine(folder / "auspacken.scn", program, root, folder / "wine.err", environment);
}

void MakeTree(const std::string& root, const std::vector<File>& files) {
  for (const File& f : files) {
    std::filesystem::path p = std::filesystem::path(root) / f.path;
    if (f.path.back() == '/') {
      std::filesystem::create_directories(p);
    } else {
      std::filesystem::create_directories(p.parent_path());
      scratch::WriteFile(p.string(), f.content);
    }
  }
}

std::vector<File> MixedTree() {
  return {
      {"LIESMICH.TXT", scratch::Prose(20000, 1)},
      {"daten/zufall.bin", scratch::Noise(30000, 2)},
      {"daten/leer.txt", {}},
      {"daten/tief/innen/text.txt", scratch::Prose(70000, 3)},
      {"daten/Größe.txt", scratch::Prose(5000, 4)},
      {"nichts/", {}},
      {"kurz.txt", scratch::Bytes("x")},
  };
}

std::string CrcAndSizeLines(const std::vector<File>& files) {
  std::vector<std::string> lines;
  for (const File& f : files) {
    // Every folder on the way gets an entry of its own.
    for (size_t slash = f.path.find('/'); slash != std::string::npos && slash + 1 < f.path.size();
         slash = f.path.find('/', slash + 1)) {
      lines.push_back(f.path.substr(0, slash + 1) + " 00000000 0");
    }
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx", f.content.empty() ? 0ul : crc32(0, f.content.data(), (uInt)f.content.size()));
    lines.push_back(f.path + " " + crc + " " + std::to_string(f.content.size()));
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string CrcAndSize(const std::string& pythonListing) {
  std::istringstream in(pythonListing);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // name method flags crc size: the name may hold blanks, the rest never does.
    size_t size = line.rfind(' '), crc = line.rfind(' ', size - 1), flags = line.rfind(' ', crc - 1);
    size_t method = line.rfind(' ', flags - 1);
    lines.push_back(line.substr(0, method) + line.substr(crc));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace mksfxtest
