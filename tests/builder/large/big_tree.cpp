// The generated tree of the large tests.
#include "tests/builder/large/big_tree.h"

#include <filesystem>

#include "tests/builder/scratch.h"

namespace bigtree {

namespace fs = std::filesystem;

std::string ToAnsi(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = (unsigned char)utf8[i];
    if (c == 0xC3 && i + 1 < utf8.size()) out += (char)(0xC0 + ((unsigned char)utf8[++i] & 0x3F));
    else out += (char)c;
  }
  return out;
}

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

}  // namespace bigtree
