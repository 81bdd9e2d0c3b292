// The program's start routine: destination, extraction, the SETUP.EXE offer, exit.
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/destination.h"

int SetupWorkingDirectory(const char* setupPath, char* folder) {
  // The path ends in SETUP_NAME; what precedes it is the folder with its trailing
  // backslash, which goes unless it follows a drive's colon.
  int n = TextLength(setupPath) - SetupNameLength;
  if (n < 0) n = 0;
  CopyBytes(folder, setupPath, n);
  if (n >= 2 && setupPath[n - 2] != ':') n--;
  folder[n] = 0;
  return n;
}

extern "C" void WINAPI RunExtractor() {
  state.instance = GetModuleHandleA(nullptr);
  // The progress dialog's bar is a common control; its class must exist before the
  // dialog is created from its template.
  InitCommonControls();
  state.aborted = 0;
  state.setupPath = nullptr;
  ChooseDestination();
  if (!state.aborted) WalkArchive();
  if (state.setupPath) {
    if (!state.aborted &&
        MessageBoxA(state.mainWindow, TEXT_START_SETUP, TEXT_RUN_TITLE, MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
      // Sized from the path itself: an entry path is not bounded by MAX_PATH.
      char* folder = AllocBlock(TextLength(state.setupPath) + 1);
      if (folder) {
        SetupWorkingDirectory(state.setupPath, folder);
        ShellExecuteA(state.mainWindow, "open", state.setupPath, "", folder, SW_SHOWNORMAL);
        FreeBlock(folder);
      }
    }
    FreeBlock(state.setupPath);
    state.setupPath = nullptr;
  }
  DestroyWindow(state.mainWindow);
  ExitProcess((UINT)state.aborted);
}
