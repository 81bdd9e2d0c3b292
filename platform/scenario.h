// Scenario files (docs/scenarios.md): parsing, and setting the stand-in up for one.
#pragma once
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

struct SetupStep {
  enum class Kind { Folder, File } kind;
  std::string path;     // code page 1252
  std::string content;  // bytes as written in the scenario (UTF-8)
  bool hasAttributes = false;
  uint32_t attributes = 0;
  int line = 0;
};

struct Scenario {
  std::string program = "C:\\Temp\\paket.exe";  // code page 1252
  std::string cwd;                              // "" = the program's folder
  std::vector<SetupStep> setup;                 // in file order
  bool onlyNative = false;
  bool freeSpaceSet = false;
  bool freeSpaceFails = false;
  uint32_t freeSpace[4] = {0, 0, 0, 0};
  std::vector<std::pair<Call, int>> failures;
  std::vector<Action> actions;
};

// False with a message naming the line when the text is malformed.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

// Resets the stand-in and lays the scenario's machine out under `root`: every drive letter
// X maps to root/x, and root/c and root/d exist; the program file is copied to its path;
// folders and files are made in order; then the current directory, free space, faults and
// the strict script are set. False with a message when a step fails.
bool PrepareScenario(const Scenario& scenario, const std::string& root,
                     const std::string& programFile, std::string& error);

// The whole scenario runner: `--scenario FILE [--root DIR] PROGRAM.exe`. Calls RunExtractor
// and does not return: exits 0 when the scenario was played, 2 when it was not.
[[noreturn]] void RunnerMain(int argc, char** argv);

}  // namespace host
