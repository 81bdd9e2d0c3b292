// sfxhook.dll: loaded into the driven program by a WH_CALLWNDPROCRET hook. It reports each
// top-level window the moment it becomes visible, so that short-lived windows (a progress
// dialog of a small archive) are seen too, and names a message box's icon, which only the
// program's own process can compare with the shared system icons.
#include <windows.h>

#include "hook_protocol.h"

static WPARAM IconOf(HWND window) {
  HWND iconControl = GetDlgItem(window, kBoxIconId);
  if (!iconControl || !IsWindowVisible(iconControl)) return kIconNone;
  HICON icon = (HICON)SendMessageA(iconControl, STM_GETICON, 0, 0);
  if (!icon) return kIconNone;
  if (icon == LoadIconA(nullptr, IDI_HAND)) return kIconError;
  if (icon == LoadIconA(nullptr, IDI_QUESTION)) return kIconQuestion;
  if (icon == LoadIconA(nullptr, IDI_EXCLAMATION)) return kIconWarning;
  if (icon == LoadIconA(nullptr, IDI_ASTERISK)) return kIconInformation;
  return kIconOther;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK SfxShowHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPRETSTRUCT* sent = (const CWPRETSTRUCT*)lParam;
    if (sent->message == WM_WINDOWPOSCHANGED) {
      const WINDOWPOS* pos = (const WINDOWPOS*)sent->lParam;
      bool topLevel = !(GetWindowLongA(sent->hwnd, GWL_STYLE) & WS_CHILD);
      if ((pos->flags & SWP_SHOWWINDOW) && topLevel) {
        HWND sink = FindWindowA(SFXDRIVE_SINK_CLASS, nullptr);
        DWORD_PTR ignored;
        if (sink)
          SendMessageTimeoutA(sink, kWindowShownMessage, IconOf(sent->hwnd), (LPARAM)sent->hwnd, SMTO_NORMAL, 10000,
                              &ignored);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
