// A scenario as the driver plays it: the disk set up before the start, then the user's
// answers in order. Texts are kept in UTF-8 as written in the file.
#pragma once
#include <string>
#include <vector>

struct SetupStep {
  enum Kind { kMkdir, kFile } kind;
  std::string path;
  std::string content;      // kFile
  long attributes = -1;     // kFile: DOS attributes, -1 when not given
};

enum class ActionKind {
  kDestSet,
  kDestExtract,
  kDestCancel,
  kDestEscape,
  kDestBrowse,
  kBrowsePick,
  kBrowseCancel,
  kBoxYes,
  kBoxNo,
  kBoxCancel,
  kBoxOk,
  kProgressCancel,
  kProgressEscape,
};

struct Action {
  ActionKind kind;
  std::string text;  // kDestSet: the new edit text; kBrowsePick: the folder
  int line = 0;      // where it stands in the scenario file
  int after = 0;     // kProgressCancel/Escape: the native runner's pump count, shown in messages
};

struct Scenario {
  std::string program = "C:\\Temp\\paket.exe";
  std::string cwd;  // empty: the program's folder
  bool onlyNative = false;
  std::vector<SetupStep> setup;
  std::vector<Action> actions;
};

// Fills scenario from the file's text; on a malformed line returns false and says why.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

// How an action is written in a scenario, for error messages: `dest extract` (line 3).
std::string DescribeAction(const Action& action);
