// Preparing the stand-in for one scenario run.
#include <filesystem>

#include "standin/host_internal.h"
#include "standin/scenario.h"

namespace host {

Action ScriptedAction(const scn::Action& a) {
  using Kind = scn::Action::Kind;
  Action played;
  switch (a.kind) {
    case Kind::DestSet: played = DestSet(Utf8ToCp1252(a.text)); break;
    case Kind::DestExtract: played = DestExtract(); break;
    case Kind::DestCancel: played = DestCancel(); break;
    case Kind::DestEscape: played = DestEscape(); break;
    case Kind::DestBrowse: played = DestBrowse(); break;
    case Kind::BrowsePick: played = BrowsePick(Utf8ToCp1252(a.text)); break;
    case Kind::BrowseCancel: played = BrowseCancel(); break;
    case Kind::BoxYes: played = BoxAnswer(IDYES); break;
    case Kind::BoxNo: played = BoxAnswer(IDNO); break;
    case Kind::BoxCancel: played = BoxAnswer(IDCANCEL); break;
    case Kind::BoxOk: played = BoxAnswer(IDOK); break;
    case Kind::ProgressCancel: played = ProgressCancel(a.after); break;
    case Kind::ProgressEscape: played = ProgressEscape(a.after); break;
  }
  played.line = a.line;
  return played;
}

bool PrepareScenario(const scn::Scenario& s, const std::string& root, const std::string& programFile,
                     std::string& error) {
  Reset();
  // All 26 letters are mapped, D: to root/d for example, but only c and d get their folder below.
  for (char letter = 'a'; letter <= 'z'; letter++) MapDrive(letter, root + "/" + letter);
  std::error_code failed;
  std::filesystem::create_directories(root + "/c", failed);
  std::filesystem::create_directories(root + "/d", failed);

  // Nothing here goes through the counted calls, so injected faults count the program's own.
  std::string full;
  std::string program = HostPath(Utf8ToCp1252(s.program));
  bool copied = false;
  // Leaves the absolute Windows path in `full`, which later serves as the module path and the
  // default current directory.
  if (!program.empty() && detail::FullWindowsPath(Utf8ToCp1252(s.program), full)) {
    std::filesystem::path target(program);
    std::filesystem::create_directories(target.parent_path(), failed);
    copied = std::filesystem::copy_file(programFile, target,
                                        std::filesystem::copy_options::overwrite_existing, failed);
  }
  if (!copied) {
    error = "cannot copy " + programFile + " to " + s.program;
    return false;
  }
  SetModulePath(full);

  for (const scn::SetupStep& step : s.setup) {
    std::string path = Utf8ToCp1252(step.path);
    bool done = step.kind == scn::SetupStep::Kind::Folder
                    ? MakeFolders(path)
                    : PutFile(path, step.content,
                              step.hasAttributes ? step.attributes : FILE_ATTRIBUTE_ARCHIVE);
    if (!done) {
      error = "line " + std::to_string(step.line) + ": cannot make " + step.path;
      return false;
    }
  }

  std::string cwd = Utf8ToCp1252(s.cwd);
  if (cwd.empty()) {
    // Defaults to the program's folder: C:\app\x.exe gives C:\app. C:\x.exe leaves just C:, which
    // would be drive-relative, so its backslash is put back.
    cwd = full;
    cwd.erase(cwd.rfind('\\'));
    if (cwd.size() == 2) cwd += '\\';
  }
  // Unlike host::SetCurrentDirectory, this call checks that the folder exists.
  if (!SetCurrentDirectoryA(cwd.c_str())) {
    error = "the current directory " + Cp1252ToUtf8(cwd) + " is no folder";
    return false;
  }

  if (s.freeSpaceSet) SetFreeSpace(s.freeSpace[0], s.freeSpace[1], s.freeSpace[2], s.freeSpace[3]);
  if (s.freeSpaceFails) FailFreeSpace();
  for (const scn::Fault& fault : s.faults) {
    Call kind;
    if (!scn::FaultCallNamed(fault.call, kind)) {
      error = "line " + std::to_string(fault.line) + ": the stand-in cannot fail `" + fault.call + "`";
      return false;
    }
    FailCall(kind, static_cast<int>(fault.k));
  }
  std::vector<Action> script;
  for (const scn::Action& a : s.actions) script.push_back(ScriptedAction(a));
  Script(script);
  // Reset switched this off; from here on, an action that does not fit, a missing one or one left
  // over at ExitProcess ends the run with code 2.
  SetStrictScript(true);
  return true;
}

}  // namespace host
