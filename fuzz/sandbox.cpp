// The scratch folder: made once per process, emptied per run, removed at exit.
#include "fuzz/sandbox.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace fuzz {
namespace {

Sandbox* made = nullptr;

void RemoveSandbox() {
  if (!made) return;
  std::error_code ignored;
  fs::remove_all(made->root, ignored);
}

}  // namespace

const Sandbox& ProcessSandbox() {
  if (made) return *made;
  std::string pattern = (fs::temp_directory_path() / "korvalin-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  made = new Sandbox{pattern, pattern + "/c", pattern + "/d"};
  fs::create_directories(made->c);
  fs::create_directories(made->d);
  std::atexit(RemoveSandbox);
  return *made;
}

void ClearDriveD() {
  const Sandbox& box = ProcessSandbox();
  // Removal needs write permission on the folders only, which the stand-in never takes away.
  std::error_code ignored;
  fs::remove_all(box.d, ignored);
  fs::create_directories(box.d);
}

}  // namespace fuzz
