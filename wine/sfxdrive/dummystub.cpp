// dummystub.exe: a small stand-in for the extractor's user interface, to test the driver
// without the real stub. Same captions and control ids; "extracting" copies the file named
// by SFXDUMMY_SETUP (if set) to DEST\SETUP.EXE and writes DEST\a.txt.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "extract/scan/texts.h"

namespace {

// Plays an extractor's dialogs: asks for a folder, shows progress, writes the files and offers to
// start setup. WinMain runs these in order; the dialog procedures answer by setting `cancelled` or
// `aborted`, which WinMain reads after its message loop and between pumps. `dialog` is the window
// whose keys the loops handle, first the destination, then the progress dialog. Template builds
// both in memory. The exit code is 1 when cancelled at the destination, 2 when aborted during
// progress, 0 otherwise.
const char kCaption[] = TEXT_CAPTION;

// Builds a dialog template in memory: header, then each control.
struct Template {
  // Everything, strings included, has to fit in these 1024 words; used is the next free index.
  alignas(4) WORD words[1024];
  int used = 0;
  void Word(WORD w) { words[used++] = w; }
  // Each control entry must start on a DWORD boundary; words is 4-aligned, so an even index is
  // enough.
  void Align() {
    if (used % 2) Word(0);
  }
  // Widens each byte to one UTF-16 unit. The BYTE cast keeps 0xE4 as 0x00E4 instead of
  // sign-extending it to 0xFFE4.
  void Text(const char* s) {
    while (*s) Word((BYTE)*s++);
    Word(0);
  }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  // controls must equal the number of Control calls that follow, as the system reads that many
  // entries. DS_SETFONT makes the point size and font name part of the header.
  void Begin(int controls, short cx, short cy) {
    Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE);
    Dword(0);
    Word(controls);
    Word(0), Word(0), Word(cx), Word(cy);
    Word(0), Word(0);  // no menu, default class
    Text(kCaption);
    Word(8);
    Text("MS Shell Dlg");
  }
  void Control(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const char* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(x), Word(y), Word(cx), Word(cy), Word(id);
    // 0xFFFF says that a predefined class's number follows rather than a class name.
    Word(0xFFFF), Word(atom);
    Text(text);
    Word(0);
  }
  const DLGTEMPLATE* Get() { return (const DLGTEMPLATE*)words; }
};

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

HWND dialog;
bool cancelled;
bool aborted;

void Browse(HWND window) {
  char path[MAX_PATH] = "";
  BROWSEINFOA info = {};
  info.hwndOwner = window;
  info.pszDisplayName = path;
  info.lpszTitle = "Zielverzeichnis:";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (!list) return;
  SHGetPathFromIDListA(list, path);
  CoTaskMemFree(list);
  MessageBoxA(window, path, "Gew\xE4hlt", MB_OK);
  SetDlgItemTextA(window, 1001, path);
}

INT_PTR CALLBACK DestinationProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char folder[MAX_PATH], program[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    char* base = strrchr(program, '\\') + 1;
    char* dot = strrchr(base, '.');
    if (dot) *dot = 0;
    if (folder[lstrlenA(folder) - 1] != '\\') lstrcatA(folder, "\\");
    lstrcatA(folder, base);
    SetDlgItemTextA(window, 1001, folder);
    return TRUE;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDCANCEL:
    // Quitting only ends WinMain's GetMessage loop; the window stays, so its text can still be
    // read or the loop entered again. Cancel and extract differ by the flag alone.
    case 1003: cancelled = true; PostQuitMessage(0); return TRUE;
    case 1002: PostQuitMessage(0); return TRUE;
    case 1004: Browse(window); return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wParam) == 1003 || LOWORD(wParam) == IDCANCEL)) {
    // The box runs its own message loop, so the pump that delivered the click waits here for the
    // answer.
    if (MessageBoxA(window, "Wollen Sie wirklich abbrechen?", "Warnung", MB_YESNO | MB_ICONQUESTION) == IDYES)
      aborted = true;
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void WriteText(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(file, text, lstrlenA(text), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  static Template destination;
  destination.Begin(5, 240, 70);
  destination.Control(SS_LEFT, 7, 7, 200, 10, 0xFFFE, kStatic, "Zielverzeichnis:");
  destination.Control(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 226, 14, 1001, kEdit, "");
  destination.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 45, 70, 16, 1002, kButton, "Entpacken");
  destination.Control(BS_PUSHBUTTON | WS_TABSTOP, 85, 45, 70, 16, 1003, kButton, "Abbrechen");
  destination.Control(BS_PUSHBUTTON | WS_TABSTOP, 163, 45, 70, 16, 1004, kButton, "Durchsuchen...");
  dialog = CreateDialogIndirectParamA(instance, destination.Get(), nullptr, DestinationProc, 0);

  char dest[MAX_PATH];
  for (;;) {
    MSG msg;
    // GetMessage returns 0 for the quit message and takes it off the queue, so after an empty path
    // the loop can start over.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageA(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (cancelled) return 1;
    GetDlgItemTextA(dialog, 1001, dest, MAX_PATH);
    if (dest[0]) break;
    MessageBoxA(dialog, "Der Pfad ist nicht korrekt.", "Fehler", MB_OK | MB_ICONHAND);
  }

  static Template progress;
  progress.Begin(3, 240, 60);
  progress.Control(SS_LEFT, 7, 7, 226, 10, 1006, kStatic, "a.txt");
  progress.Control(SS_BLACKFRAME, 7, 20, 226, 10, 1005, kStatic, "");
  progress.Control(BS_PUSHBUTTON | WS_TABSTOP, 85, 38, 70, 16, 1003, kButton, "Abbrechen");
  HWND progressDialog = CreateDialogIndirectParamA(instance, progress.Get(), nullptr, ProgressProc, 0);
  DestroyWindow(dialog);
  // From here on Pump hands keys to the progress dialog.
  dialog = progressDialog;
  CreateDirectoryA(dest, nullptr);
  // Quick, like a small archive: the progress dialog lives for a few pumps only.
  for (int i = 0; i < 3 && !aborted; i++) Pump();
  if (aborted) return 2;
  char file[MAX_PATH];
  lstrcpyA(file, dest);
  lstrcatA(file, "\\a.txt");
  WriteText(file, "Hallo\r\n");
  char setup[MAX_PATH];
  lstrcpyA(file, dest);
  lstrcatA(file, "\\SETUP.EXE");
  // Without the variable nothing is copied, but file already holds the SETUP.EXE path that the
  // start below uses.
  if (GetEnvironmentVariableA("SFXDUMMY_SETUP", setup, MAX_PATH)) CopyFileA(setup, file, FALSE);
  DestroyWindow(dialog);
  if (MessageBoxA(nullptr, "Soll Setup jetzt gestartet werden?", "Ausf\xFChren", MB_YESNO | MB_ICONQUESTION) == IDYES)
    ShellExecuteA(nullptr, "open", file, "", dest, SW_SHOWNORMAL);
  return 0;
}
