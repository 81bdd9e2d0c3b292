// setuprec.exe: stands in for an archive's SETUP.EXE. It appends "PATH|CWD" (its own path
// and working directory) to C:\setuprec.log and ends, so the driver can tell how the
// extractor started it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char record[2 * MAX_PATH + 4];
  DWORD length = GetModuleFileNameA(nullptr, record, MAX_PATH);
  if (length >= MAX_PATH) length = MAX_PATH - 1;
  record[length++] = '|';
  DWORD cwd = GetCurrentDirectoryA(MAX_PATH, record + length);
  length += cwd < MAX_PATH ? cwd : 0;
  record[length++] = '\r';
  record[length++] = '\n';
  // Opened for appending; a second start adds a second line.
  HANDLE log = CreateFileA("C:\\setuprec.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(log, record, length, &written, nullptr);
  CloseHandle(log);
  return 0;
}
