// The representative archive of the fault runs.
#include "tests/faults/representative.h"

#include <stdexcept>

#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"

namespace faults {
namespace {

using kit::Text;

Bytes Sample(size_t size, uint32_t seed) { return kit::Sample(size, seed, {"Jede Methode einmal. ", 40, 3}); }

forged::Entry Packed(const std::string& name, const Bytes& content, uint16_t method, uint16_t flags = 0) {
  return kit::Compressed(name, content, method, flags, {9, 8});
}

// Both lists are filled in archive order, but folders go into entries alone, so the two differ in
// length and their indexes do not match.
struct Layout {
  std::vector<forged::Entry> entries;
  std::vector<ExpectedFile> files;
};

// Built on the first call and kept, so the archive and the expected files come from the same data
// and references into it stay valid.
const Layout& TheLayout() {
  static const Layout layout = [] {
    Layout l;
    // Adds an entry together with the file it must leave: docs/sub/shrunk.bin is expected as
    // docs\sub\shrunk.bin. The name is copied before the entry is moved away.
    auto file = [&](forged::Entry e, const Bytes& content) {
      std::string path = e.name;
      for (char& c : path) c = c == '/' ? '\\' : c;
      l.files.push_back({path, content});
      l.entries.push_back(std::move(e));
    };
    // 40000 bytes exceed deflate's window of 32768, 12000 fit within it.
    const Bytes big = Sample(40000, 1), mid = Sample(12000, 2);
    file(forged::Stored("alt.txt", Text("neue Fassung")), Text("neue Fassung"));
    l.entries.push_back(forged::Folder("docs/"));
    file(Packed("docs/stored.bin", big, 0), big);
    file(Packed("docs/sub/shrunk.bin", mid, 1), mid);
    // The name is one behind the method: method 2 gives reduced1.bin, method 5 reduced4.bin.
    for (uint16_t m = 2; m <= 5; m++) file(Packed("reduced" + std::to_string(m - 1) + ".bin", mid, m), mid);
    // Flags 6 mean an 8 KB window and three trees, flags 0 below 4 KB and two.
    file(Packed("imploded.bin", mid, 6, 6), mid);
    file(Packed("imploded0.bin", mid, 6, 0), mid);
    file(Packed("deflated.bin", big, 8), big);
    forged::Entry described = Packed("docs/beschrieben.txt", mid, 8);
    described.descriptor = DescriptorSize;  // found by the survey's search for the next header
    file(described, mid);
    file(forged::Stored("leer.txt", {}), {});
    forged::Entry readOnly = forged::Stored("nurlesen.txt", Text("nur lesen"));
    readOnly.externalAttributes = AttributeArchive | AttributeReadOnly;
    file(readOnly, Text("nur lesen"));
    l.entries.push_back(forged::Folder("versteckt/", AttributeFolder | AttributeHidden));
    file(Packed("SETUP.EXE", Text("MZ kein echtes Programm"), 8), Text("MZ kein echtes Programm"));
    return l;
  }();
  return layout;
}

}  // namespace

Bytes RepresentativeProgram() {
  Bytes image = kit::ReadFile(KORVALIN_TEST_IMAGE);
  // An empty image would otherwise give an archive with no program before it.
  if (image.empty()) throw std::runtime_error("no test image at " KORVALIN_TEST_IMAGE);
  return forged::Write(image, TheLayout().entries);
}

const std::vector<ExpectedFile>& ExpectedFiles() { return TheLayout().files; }

// As long as the new content, 12 bytes, so only the bytes tell whether alt.txt was replaced, not
// its size.
const Bytes& OldContent() {
  static const Bytes old = Text("alte Fassung");
  return old;
}

}  // namespace faults
