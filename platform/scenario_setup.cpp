// Preparing the stand-in for one scenario run.
#include <filesystem>

#include "platform/host_internal.h"
#include "platform/scenario.h"

namespace host {

// Builds the machine a scenario describes and then arms the scripted user, stopping with a message
// at the first step that fails. The order matters: drives are mapped before any path is resolved,
// and the setup steps run before the current directory is chosen, since that may be a folder they
// make.
bool PrepareScenario(const Scenario& s, const std::string& root, const std::string& programFile,
                     std::string& error) {
  Reset();
  for (char letter = 'a'; letter <= 'z'; letter++) MapDrive(letter, root + "/" + letter);
  std::error_code failed;
  std::filesystem::create_directories(root + "/c", failed);
  std::filesystem::create_directories(root + "/d", failed);

  // Nothing here goes through the counted calls, so injected faults count the program's own.
  std::string full;
  std::string program = HostPath(s.program);
  bool copied = false;
  if (!program.empty() && detail::FullWindowsPath(s.program, full)) {
    std::filesystem::path target(program);
    // A failure here shows up in the copy, which cannot succeed into a missing folder.
    std::filesystem::create_directories(target.parent_path(), failed);
    copied = std::filesystem::copy_file(programFile, target,
                                        std::filesystem::copy_options::overwrite_existing, failed);
  }
  if (!copied) {
    error = "cannot copy " + programFile + " to " + Cp1252ToUtf8(s.program);
    return false;
  }
  SetModulePath(full);

  for (const SetupStep& step : s.setup) {
    bool done = step.kind == SetupStep::Kind::Folder
                    ? MakeFolders(step.path)
                    : PutFile(step.path, step.content,
                              step.hasAttributes ? step.attributes : FILE_ATTRIBUTE_ARCHIVE);
    if (!done) {
      error = "line " + std::to_string(step.line) + ": cannot make " + Cp1252ToUtf8(step.path);
      return false;
    }
  }

  std::string cwd = s.cwd;
  if (cwd.empty()) {
    cwd = full;
    // `C:\Temp\paket.exe` becomes `C:\Temp`. `C:\paket.exe` becomes `C:`, which would be read as
    // drive-relative, so the backslash is put back.
    cwd.erase(cwd.rfind('\\'));
    if (cwd.size() == 2) cwd += '\\';
  }
  // This call checks that the folder exists, which host::SetCurrentDirectory does not.
  if (!SetCurrentDirectoryA(cwd.c_str())) {
    error = "the current directory " + Cp1252ToUtf8(cwd) + " is no folder";
    return false;
  }

  if (s.freeSpaceSet) SetFreeSpace(s.freeSpace[0], s.freeSpace[1], s.freeSpace[2], s.freeSpace[3]);
  if (s.freeSpaceFails) FailFreeSpace();
  for (const auto& [kind, k] : s.failures) FailCall(kind, k);
  Script(s.actions);
  SetStrictScript(true);
  return true;
}

}  // namespace host
