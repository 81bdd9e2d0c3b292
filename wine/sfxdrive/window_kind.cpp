// Dialog classification by the controls each window has, and text reading through
// messages so that edit fields in another process give their current content.
#include "window_kind.h"

// Sorts windows by class, caption, control ids and owner, and reads their text by sending
// WM_GETTEXT, since GetWindowText does not fetch a control's text from another process. The
// timeout bounds each read; a window that fails to answer yields empty text, so it cannot pass the
// caption test and only the later tests can place it.
constexpr UINT kReadTimeoutMs = 5000;

std::wstring WindowText(HWND window) {
  wchar_t buffer[4096];
  buffer[0] = 0;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof buffer / sizeof buffer[0], (LPARAM)buffer, SMTO_NORMAL,
                           kReadTimeoutMs, &length))
    return std::wstring();
  buffer[sizeof buffer / sizeof buffer[0] - 1] = 0;
  return std::wstring(buffer);
}

std::wstring ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control ? WindowText(control) : std::wstring();
}

WindowKind ClassifyWindow(HWND window, HWND destinationDialog) {
  char className[64];
  if (!GetClassNameA(window, className, sizeof className) || lstrcmpA(className, "#32770") != 0)
    return WindowKind::kOther;
  bool own = WindowText(window) == kOwnCaption;
  if (own && GetDlgItem(window, 1001)) return WindowKind::kDestination;
  if (own && GetDlgItem(window, 1005)) return WindowKind::kProgress;
  // Order matters: a message box with the program's own caption but neither 1001 nor 1005 falls
  // through to here, and one owned by the destination dialog must be caught before the owner test
  // below.
  if (GetDlgItem(window, 0xFFFF)) return WindowKind::kBox;
  if (destinationDialog && GetWindow(window, GW_OWNER) == destinationDialog) return WindowKind::kBrowser;
  return WindowKind::kOther;
}

const char* KindName(WindowKind kind) {
  switch (kind) {
    case WindowKind::kDestination: return "destination dialog";
    case WindowKind::kProgress: return "progress dialog";
    case WindowKind::kBox: return "message box";
    case WindowKind::kBrowser: return "folder browser";
    case WindowKind::kOther: return "unknown window";
  }
  return "?";
}

std::string BoxButtons(HWND box) {
  bool ok = GetDlgItem(box, IDOK), cancel = GetDlgItem(box, IDCANCEL);
  bool yes = GetDlgItem(box, IDYES), no = GetDlgItem(box, IDNO);
  if (yes && no) return cancel ? "yesnocancel" : "yesno";
  if (ok) return cancel ? "okcancel" : "ok";
  std::string other;
  // Other button sets are spelled out by id in ascending order: Abort, Retry and Ignore (3, 4, 5)
  // give "buttons3+4+5".
  for (int id = 1; id <= 11; id++)
    if (GetDlgItem(box, id)) other += (other.empty() ? "" : "+") + std::to_string(id);
  return "buttons" + other;
}
