// Runs every kept input of fuzz/regressions/ through its target, so each crash or broken
// invariant the fuzzers ever found stays a test. Built twice, with the stand-in's targets
// (fuzz_replay) and with the single decoders' on the memory seam (fuzz_replay_decoders);
// each takes the folders of its own targets:
//
//   fuzz_replay REGRESSIONS_FOLDER          every target on every file of its folder
//   fuzz_replay --target NAME FILE...       one target on the files given
//
// A failing input aborts with the target's message after its name was printed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace fs = std::filesystem;

namespace {

const fuzz::Target* Find(const std::string& name) {
  for (int i = 0; i < fuzz::targetCount; i++) {
    if (name == fuzz::targets[i].name) return &fuzz::targets[i];
  }
  return nullptr;
}

void RunFile(const fuzz::Target& target, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  std::printf("%s %s (%zu bytes)\n", target.name, file.filename().c_str(), bytes.size());
  std::fflush(stdout);
  target.run(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--target") == 0) {
    const fuzz::Target* target = Find(argv[2]);
    if (!target) {
      std::fprintf(stderr, "%s: no target %s\n", argv[0], argv[2]);
      return 2;
    }
    for (int i = 3; i < argc; i++) RunFile(*target, argv[i]);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REGRESSIONS_FOLDER | --target NAME FILE...\n", argv[0]);
    return 2;
  }
  int files = 0;
  for (int i = 0; i < fuzz::targetCount; i++) {
    fs::path folder = fs::path(argv[1]) / fuzz::targets[i].name;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
      RunFile(fuzz::targets[i], input);
      files++;
    }
  }
  std::printf("%d inputs replayed, all invariants held\n", files);
  return 0;
}
