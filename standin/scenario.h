// Setting the stand-in up for one scenario (docs/scenarios.md; the grammar is in
// lib/scenario/), and the native runner around it.
#pragma once
#include <string>
#include <vector>

#include "standin/host.h"
#include "lib/scenario/scenario_file.h"

namespace host {

// A scenario's action as the scripted user plays it (texts in code page 1252).
Action ScriptedAction(const scn::Action& action);

// Resets the stand-in and lays the scenario's machine out under `root`: every drive letter
// X maps to root/x, and root/c and root/d exist; the program file is copied to its path;
// folders and files are made in order; then the current directory, free space, faults and
// the strict script are set. False with a message when a step fails.
bool PrepareScenario(const scn::Scenario& scenario, const std::string& root,
                     const std::string& programFile, std::string& error);

// The whole scenario runner: `--scenario FILE [--root DIR] PROGRAM.exe`. Calls RunExtractor
// and does not return: exits 0 when the scenario was played, 2 when it was not.
[[noreturn]] void RunnerMain(int argc, char** argv);

}  // namespace host
