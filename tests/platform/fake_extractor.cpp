// A stand-in for the extractor, small enough to read at a glance: the destination dialog,
// one question box, a shell start, and the exit code.
#include "platform/winapi.h"

namespace {

// Doubles as the exit code: 0 after a completed run, 1 after a cancel or a file that could not be
// created.
int aborted = 0;

INT_PTR CALLBACK Destination(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // 259 characters and the terminator exactly fill the MAX_PATH buffer RunExtractor reads the
    // field into.
    SendDlgItemMessageA(window, 1001, EM_LIMITTEXT, 259, 0);
    SendDlgItemMessageA(window, 1001, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\Temp\\paket"));
    return 1;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == 0) {
    switch (LOWORD(wParam)) {
      case IDCANCEL:
      case 1003:
        // Set before the quit message, since the loop ends the same way for Extract and only this
        // flag tells them apart.
        aborted = 1;
        PostQuitMessage(0);
        return 1;
      case 1002:
        PostQuitMessage(0);
        return 1;
    }
  }
  return 0;
}

}  // namespace

extern "C" void RunExtractor() {
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102), nullptr,
                                   Destination, 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (!aborted) {
    char text[MAX_PATH];
    // The field must be read while the dialog still exists, so DestroyWindow comes last.
    SendDlgItemMessageA(dialog, 1001, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    // The entered text is used as a file name; the file is created or emptied and closed again at
    // once.
    HANDLE f = CreateFileA(text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      MessageBoxA(dialog, "Die Datei kann nicht geschrieben werden.", "Fehler", MB_OK | MB_ICONERROR);
      aborted = 1;
    } else {
      CloseHandle(f);
    }
    // aborted is tested again because the failed creation above sets it: no question follows the
    // error box.
    if (!aborted && MessageBoxA(dialog, "Soll Setup jetzt gestartet werden?", "Ausf\xFChren",
                                MB_YESNO | MB_ICONQUESTION) == IDYES) {
      ShellExecuteA(dialog, "open", text, "", "D:\\", SW_SHOWNORMAL);
    }
  }
  DestroyWindow(dialog);
  ExitProcess(static_cast<UINT>(aborted));
}
