// The file handshake with scripts/wine-run.sh: write "name" to REQUEST.tmp, rename it to
// REQUEST, wait until the script has removed it.
#include "screenshot.h"

#include <windows.h>

#include "text_codec.h"

static std::wstring RequestPath() {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SFX_SHOT_REQUEST", path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path) : std::wstring();
}

bool ScreenshotsWanted() { return !RequestPath().empty(); }

// Sleeps while still dispatching what the program sends to the driver.
static void PumpFor(DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

void RequestScreenshot(const std::string& name) {
  std::wstring request = RequestPath();
  if (request.empty()) return;
  // Give the X server time to show what was painted.
  PumpFor(100);
  std::wstring temporary = request + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string line = name + "\n";
  DWORD written;
  WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
  CloseHandle(file);
  if (!MoveFileExW(temporary.c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
  DWORD start = GetTickCount();
  while (GetFileAttributesW(request.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > 5000) {
      PrintNote("no screenshot taken for " + name);
      DeleteFileW(request.c_str());
      return;
    }
    PumpFor(20);
  }
}
