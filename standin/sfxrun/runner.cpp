// The native scenario runner: reads a scenario, lays out its machine, runs the extractor
// and reports the transcript on standard output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "extract/scan/state.h"
#include "standin/host_internal.h"
#include "standin/scenario.h"

namespace {

// Every step runs once, in order, in RunnerMain, and the ways out shown here lead to Finish, which
// ends the process. Bad arguments, scenario errors and leftover actions give status 2, a completed
// run gives 0. The hooks must be set before RunExtractor, because the program's own exit comes
// back through the exit hook.
std::string temporaryRoot;  // removed at the end when we made it

// _exit runs no static destructors and flushes no streams, so standard output has to be flushed
// first.
[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  if (!temporaryRoot.empty()) {
    std::error_code ignored;
    // Read-only files inside are no obstacle: removal needs the folder's permission only.
    std::filesystem::remove_all(temporaryRoot, ignored);
  }
  _exit(status);
}

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr, "sfxrun: %s\nusage: sfxrun --scenario FILE [--root DIR] PROGRAM.exe\n",
               message);
  Finish(2);
}

}  // namespace

namespace host {

void RunnerMain(int argc, char** argv) {
  std::string scenarioFile, root, program;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // An option without a value falls through to the refusal: a final "--root" gives "unexpected
    // argument --root", as does a second program name.
    if (arg == "--scenario" && i + 1 < argc) {
      scenarioFile = argv[++i];
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && program.empty()) {
      program = arg;
    } else {
      Usage(("unexpected argument " + arg).c_str());
    }
  }
  if (scenarioFile.empty() || program.empty()) Usage("missing argument");

  EchoTranscript(stdout);
  std::ifstream in(scenarioFile, std::ios::binary);
  if (!in) Usage(("cannot read " + scenarioFile).c_str());
  std::stringstream text;
  text << in.rdbuf();
  scn::Scenario scenario;
  std::string error;
  if (!scn::Parse(text.str(), scenario, error)) {
    Record("error: " + error);
    Finish(2);
  }

  if (root.empty()) {
    // mkdtemp writes the name over the X's, so this must be a writable array. Only this branch
    // sets temporaryRoot, so a folder given with --root stays.
    char pattern[] = "/tmp/sfxrun-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Usage("cannot make a temporary folder");
    root = temporaryRoot = pattern;
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    root = std::filesystem::absolute(root).string();
  }
  if (!PrepareScenario(scenario, root, program, error)) {
    Record("error: " + error);
    Finish(2);
  }

  SetScenarioErrorHook([](const std::string& message) {
    Record("error: " + message);
    Finish(2);
  });
  // The program's code goes only into the transcript: ExitProcess(3) records "exit 3", yet the
  // runner ends with 0 if no actions are left over.
  SetExitHook([](unsigned code) {
    Record("exit " + std::to_string(code));
    std::string left = detail::LeftOverActions();
    if (!left.empty()) {
      Record("error: " + left);
      Finish(2);
    }
    Finish(0);
  });
  RunExtractor();
  ScenarioError("the program returned without calling ExitProcess");
}

}  // namespace host
