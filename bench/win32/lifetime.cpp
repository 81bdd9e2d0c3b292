// lifetime.exe OUTFILE PROGRAM.exe [ARGUMENTS...]: runs the program, waits for it and appends
// "LIFETIME_US USER_US KERNEL_US" to OUTFILE: its life from creation to exit as the system
// counts it, so that what Wine does to start this wrapper is not in the figure. The program
// shares our console; our exit status is its own.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring Quoted(const wchar_t* arg) {
  std::wstring s(arg);
  if (!s.empty() && s.find_first_of(L" \t\"") == std::wstring::npos) return s;
  std::wstring q = L"\"";
  for (wchar_t c : s) {
    if (c == L'"') q += L'\\';
    q += c;
  }
  return q + L"\"";
}

ULONGLONG Ticks(const FILETIME& t) { return (ULONGLONG)t.dwHighDateTime << 32 | t.dwLowDateTime; }

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 3) return 2;
  std::wstring commandLine;
  for (int i = 2; i < count; i++) commandLine += (i > 2 ? L" " : L"") + Quoted(args[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(args[2], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
    return 2;
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(started.hProcess, &code);
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(started.hProcess, &created, &exited, &kernel, &user)) return 2;
  std::string line = std::to_string((Ticks(exited) - Ticks(created)) / 10) + " " + std::to_string(Ticks(user) / 10) +
                     " " + std::to_string(Ticks(kernel) / 10) + "\r\n";
  HANDLE file = CreateFileW(args[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
  CloseHandle(file);
  return (int)code;
}
