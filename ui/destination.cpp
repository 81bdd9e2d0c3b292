// The destination dialog: the proposal, editing, the folder browser and the path check.
#include "ui/destination.h"

#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/centre.h"
#include "ui/resource_ids.h"

void DefaultFolderName() {
  // Room behind the longest path for the name's cleaning, which may write "NONAME".
  char program[MAX_PATH + 8];
  DWORD got = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (got >= MAX_PATH) got = MAX_PATH - 1;
  program[got] = 0;

  int a = TextLength(state.destPath);
  if (a > 0 && state.destPath[a - 1] == '\\') a--;
  int k = 0;
  for (int j = 0; j < a; j++) {
    if (state.destPath[j] == '\\') k = j + 1;
  }
  int b = TextLength(program);
  if (b > 0 && program[b - 1] == '\\') b--;
  int i = 0;
  for (int j = 0; j < b; j++) {
    if (program[j] == '\\') i = j + 1;
  }
  int e = b;
  for (int j = b - 1; j >= i; j--) {
    if (program[j] == '.') {
      e = j;
      break;
    }
  }
  // The base name becomes a folder below the current one: cleaned as an entry name is, so
  // that "...exe" or ".. .exe" cannot name the folder above, and "paket .exe" proposes the
  // folder Windows would make of it.
  int baseLength = CleanAnsiName(program + i, e - i);
  if (a - k == baseLength) {
    int same = 1;
    for (int j = 0; j < baseLength; j++) {
      if (state.destPath[k + j] != program[i + j]) same = 0;
    }
    if (same) return;
  }
  // The proposal must stay a usable path: one that would not fit is left empty, which the
  // path check refuses, rather than cut to a folder the user never chose.
  if (a + 1 + baseLength > MAX_PATH - 1) {
    state.destPath[0] = 0;
    return;
  }
  state.destPath[a] = '\\';
  CopyBytes(state.destPath + a + 1, program + i, baseLength);
  state.destPath[a + 1 + baseLength] = 0;
}

static void ShowProposal(HWND window) {
  SendDlgItemMessageA(window, IDC_DEST_EDIT, WM_SETTEXT, 0, (LPARAM)state.destPath);
}

static void Browse(HWND window) {
  BROWSEINFOA info;
  info.hwndOwner = window;
  info.pidlRoot = nullptr;
  info.pszDisplayName = state.destPath;
  info.lpszTitle = TEXT_BROWSE_TITLE;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = nullptr;
  info.lParam = 0;
  info.iImage = 0;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (!list) return;
  SHGetPathFromIDListA(list, state.destPath);
  IMalloc* allocator;
  if (SHGetMalloc(&allocator) == S_OK) {
    allocator->Free(list);
    allocator->Release();
  }
  DefaultFolderName();
  ShowProposal(window);
}

INT_PTR CALLBACK DestinationDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(window, IDC_DEST_EDIT, EM_LIMITTEXT, MAX_PATH - 1, 0);
    DWORD got = GetCurrentDirectoryA(MAX_PATH, state.destPath);
    // A directory that cannot be read or does not fit leaves the buffer undefined: propose
    // nothing, which Extract refuses, rather than a folder below some root.
    if (got == 0 || got >= MAX_PATH) {
      state.destPath[0] = 0;
    } else {
      DefaultFolderName();
    }
    ShowProposal(window);
    CentreWindow(window, nullptr);  // on the screen
    return 1;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != 0) return 0;
  switch (LOWORD(wParam)) {
    case IDCANCEL:
    case IDC_CANCEL:
      state.aborted = 1;
      PostQuitMessage(0);
      return 1;
    case IDC_EXTRACT:
      PostQuitMessage(0);
      return 1;
    case IDC_BROWSE:
      Browse(window);
      return 1;
    default:
      return 0;
  }
}

// Turns the edit field's text into destPath; 0 when it is not a usable path.
static int TakeDestination() {
  char text[MAX_PATH];
  SendDlgItemMessageA(state.mainWindow, IDC_DEST_EDIT, WM_GETTEXT, MAX_PATH, (LPARAM)text);
  text[MAX_PATH - 1] = 0;
  DWORD length = GetFullPathNameA(text, MAX_PATH, state.destPath, nullptr);
  // A result that does not fit reports the size it needs and leaves the buffer as it was.
  if (length == 0 || length >= MAX_PATH) return 0;
  state.destPathLength = TextLength(state.destPath);
  if (state.destPathLength == 0) return 0;
  if (state.destPath[state.destPathLength - 1] != '\\') {
    state.destPath[state.destPathLength++] = '\\';
    state.destPath[state.destPathLength] = 0;
  }
  return 1;
}

void ChooseDestination() {
  state.mainWindow = CreateDialogParamA(state.instance, MAKEINTRESOURCEA(IDD_DESTINATION), nullptr,
                                        DestinationDialogProc, 0);
  for (;;) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageA(state.mainWindow, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (state.aborted) return;
    if (TakeDestination()) return;
    ErrorBox(TEXT_BAD_PATH);
  }
}
