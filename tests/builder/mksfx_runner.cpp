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

std::string JunkStub(const scratch::Folder& folder, size_t size) {
  std::string path = folder / "junk.exe";
  scratch::WriteFile(path, scratch::JunkImage(size, 99));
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
