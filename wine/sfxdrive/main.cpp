// sfxdrive.exe SCENARIO PROGRAM.exe: sets up the disk as the scenario says, starts the
// program with the hook DLL on its main thread, plays the user's answers and prints the
// transcript. Exit status 0 played, 2 not playable, 77 the scenario needs the stand-in.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "disk_setup.h"
#include "hook_protocol.h"
#include "play.h"
#include "shell_record.h"
#include "text_codec.h"
#include "lib/scenario/scenario_file.h"

namespace {

bool ReadWholeFile(const std::wstring& path, std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return true;
}

int Malformed(const std::string& why) {
  PrintLine("error: " + why);
  return 2;
}

// The hook DLL lies next to the driver.
HMODULE LoadHook() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring dll(path);
  dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"sfxhook.dll";
  return LoadLibraryW(dll.c_str());
}

// For benchmarks: how long the program itself ran, from its creation to its exit, as the
// system counts it. The driver's own start and the copy of the program onto the disk are not
// in it, nor is anything Wine does before the driver runs. One line "LIFETIME_US USER_US
// KERNEL_US" is appended to the file SFXDRIVE_LIFETIME names; without it nothing happens.
void ReportLifetime(HANDLE process) {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SFXDRIVE_LIFETIME", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  FILETIME created, exited, kernel, user;
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !GetProcessTimes(process, &created, &exited, &kernel, &user))
    return;
  auto ticks = [](const FILETIME& t) { return (ULONGLONG)t.dwHighDateTime << 32 | t.dwLowDateTime; };
  std::string line = std::to_string((ticks(exited) - ticks(created)) / 10) + " " + std::to_string(ticks(user) / 10) +
                     " " + std::to_string(ticks(kernel) / 10) + "\r\n";
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count != 3) {
    PrintNote("usage: sfxdrive.exe SCENARIO PROGRAM.exe");
    return 2;
  }
  if (GetACP() != 1252) PrintNote("the ANSI code page is " + std::to_string(GetACP()) + ", not 1252");
  std::string text;
  if (!ReadWholeFile(args[1], text)) return Malformed("cannot read " + WideToUtf8(args[1]));
  scn::Scenario scenario;
  std::string error;
  if (!scn::Parse(text, scenario, error)) return Malformed(error);
  if (scenario.onlyNative) return 77;

  ForgetSetupRecords();
  if (!PrepareDisk(scenario, WideToUtf8(args[2]), error)) return Malformed(error);
  if (!CreateReportSink()) return Malformed("cannot create the report window");

  std::wstring program = Utf8ToWide(scenario.program);
  std::wstring cwd = Utf8ToWide(scenario.cwd.empty() ? FolderOf(scenario.program) : scenario.cwd);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      cwd.c_str(), &startup, &started))
    return Malformed("cannot start " + scenario.program + " (error " + std::to_string(GetLastError()) + ")");

  HMODULE hook = LoadHook();
  HOOKPROC proc = hook ? (HOOKPROC)(void*)GetProcAddress(hook, SFXDRIVE_HOOK_PROC) : nullptr;
  HHOOK installed = proc ? SetWindowsHookExW(WH_CALLWNDPROCRET, proc, hook, started.dwThreadId) : nullptr;
  if (!installed) PrintNote("hook not installed, looking for windows instead");
  ResumeThread(started.hThread);

  int status = PlayActions(scenario, started, installed != nullptr);
  ReportLifetime(started.hProcess);
  if (installed) UnhookWindowsHookEx(installed);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return status;
}
