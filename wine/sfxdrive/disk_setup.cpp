// Setup steps on the real (Wine) file system: folders with their parents, files in code
// page 1252 with their DOS attributes, and the copied program.
#include "disk_setup.h"

#include <windows.h>

#include "text_codec.h"

// Puts a scenario's starting state on the disk. PrepareDisk makes the program's folder, copies the
// program in, runs the setup steps in order and makes the working folder last; the first failure
// ends it with a message, and what was already made stays. Paths and texts arrive as UTF-8: paths
// are widened for the W calls, file contents converted to code page 1252.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return std::string();
  // A file in the root keeps the backslash, "C:\paket.exe" giving "C:\", since "C:" alone means
  // the drive's current folder.
  if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

static std::string LastError() { return "error " + std::to_string(GetLastError()); }

static bool MakeFolders(const std::string& path, std::string& error) {
  std::wstring wide = Utf8ToWide(path);
  // Skip the drive's root ("C:\"), then create each level that is missing.
  for (size_t i = 3; i <= wide.size(); i++) {
    if (i != wide.size() && wide[i] != L'\\') continue;
    std::wstring part = wide.substr(0, i);
    DWORD attributes = GetFileAttributesW(part.c_str());
    // A file of that name does not pass here; creating the folder then fails and is reported.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (CreateDirectoryW(part.c_str(), nullptr)) continue;
    error = "cannot create folder " + WideToUtf8(part) + " (" + LastError() + ")";
    return false;
  }
  return true;
}

static bool MakeFile(const scn::SetupStep& step, std::string& error) {
  std::string content;
  // Converted before anything is created, so unsuitable text leaves neither folder nor file
  // behind.
  if (!Utf8ToCp1252(step.content, content)) {
    error = "text for " + step.path + " has characters outside code page 1252";
    return false;
  }
  std::string folder = FolderOf(step.path);
  if (folder.size() > 3 && !MakeFolders(folder, error)) return false;
  std::wstring wide = Utf8ToWide(step.path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + step.path + " (" + LastError() + ")";
    return false;
  }
  DWORD written = 0;
  BOOL ok = WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != content.size()) {
    error = "cannot write " + step.path;
    return false;
  }
  // Comes after the write and the close, so nothing in this step touches the file once its
  // attributes are set.
  if (step.hasAttributes && !SetFileAttributesW(wide.c_str(), (DWORD)step.attributes)) {
    error = "cannot set attributes of " + step.path + " (" + LastError() + ")";
    return false;
  }
  return true;
}

bool PrepareDisk(const scn::Scenario& scenario, const std::string& programSource, std::string& error) {
  std::string folder = FolderOf(scenario.program);
  if (folder.empty()) {
    error = "program path needs a folder: " + scenario.program;
    return false;
  }
  if (!MakeFolders(folder, error)) return false;
  if (!CopyFileW(Utf8ToWide(programSource).c_str(), Utf8ToWide(scenario.program).c_str(), FALSE)) {
    error = "cannot copy " + programSource + " to " + scenario.program + " (" + LastError() + ")";
    return false;
  }
  for (const scn::SetupStep& step : scenario.setup) {
    if (step.kind == scn::SetupStep::Kind::Folder ? !MakeFolders(step.path, error) : !MakeFile(step, error)) return false;
  }
  if (!scenario.cwd.empty() && !MakeFolders(scenario.cwd, error)) return false;
  return true;
}
