// The desktop's windows: the two dialog templates with their controls, creation and
// destruction, geometry, and the messages a dialog's controls understand.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin/dialog_templates.h"
#include "standin/host_internal.h"

namespace {

// Simulates the desktop: dialogs are built from compiled templates, kept in one vector and
// addressed by handles that encode a dialog and a control index. Handles are decoded before use,
// so one of a destroyed dialog is refused. Simulated user input and the program's own messages
// both reach the dialog procedure through SendToDialog, which calls it directly on the caller's
// stack. A destroyed dialog is marked dead but keeps its place until ResetDesktop, so no handle
// value is given out twice in between.
constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
// MS Sans Serif 8 at 96 dpi: 6 x 13 base units; a modal frame of 3 and a caption of 19.
constexpr int Frame = 3;
constexpr int Caption = 19;
// Applies to typed text while no EM_LIMITTEXT has set another limit.
constexpr int DefaultEditLimit = 30000;
constexpr int EN_CHANGE = 0x0300;
// Template styles the stand-in reads (the extractor itself never needs them).
constexpr uint32_t TabStop = 0x00010000;         // WS_TABSTOP
constexpr uint32_t ButtonTypeMask = 0xF;         // BS_TYPEMASK
constexpr uint32_t DefaultPushButton = 0x1;      // BS_DEFPUSHBUTTON
constexpr uint32_t StaticTypeMask = 0x1F;        // SS_TYPEMASK
constexpr uint32_t StaticIcon = 0x3;             // SS_ICON
constexpr const char* ProgressClass = "msctls_progress32";

enum class Kind { Edit, Button, Static, Progress, Icon };

// Class names are compared without regard to case. A class that matches none of the three counts
// as a static, and its style then tells an icon from text.
Kind KindOf(const host::detail::ControlShape& shape) {
  if (strcasecmp(shape.windowClass, "Edit") == 0) return Kind::Edit;
  if (strcasecmp(shape.windowClass, "Button") == 0) return Kind::Button;
  if (strcasecmp(shape.windowClass, ProgressClass) == 0) return Kind::Progress;
  return (shape.style & StaticTypeMask) == StaticIcon ? Kind::Icon : Kind::Static;
}

struct Control {
  host::detail::ControlShape shape;  // as compiled
  Kind kind;                         // what the stand-in makes of it
  std::string text;
  int limit = 0;  // EM_LIMITTEXT value, 0 = none sent
  // PBM_SETPOS keeps position within rangeLow and rangeHigh.
  int rangeLow = 0, rangeHigh = 100, position = 0;
};

struct Dialog {
  int templateId;
  DLGPROC proc;
  bool alive;
  // Id of the default push button, which Return triggers; 0 if the template has none.
  int defaultId;
  RECT rect;
  int moves = 0;
  bool lastRepaint = false;
  // Index into controls, without the 1 that handles add.
  size_t focus = 0;
  std::vector<Control> controls;
};

// Appending may move the elements, so a Dialog or Control pointer must not be used after a call
// that can create a dialog, and a dialog procedure can.
std::vector<Dialog> dialogs;
bool classRegistered = false;
bool createdBeforeClass = false;
std::vector<int> progressHistory;
std::vector<std::string> labelHistory;

constexpr uintptr_t WindowBase = 0x10000;
// Offset 0 is the dialog itself, which leaves room for 255 controls before handles would run into
// the next dialog's.
constexpr uintptr_t WindowStride = 0x100;

// control is 0 for the dialog, else the control's index + 1: HandleOf(1, 3) is 0x10103, the third
// control of the second dialog.
HWND HandleOf(size_t dialog, size_t control) {
  return reinterpret_cast<HWND>(WindowBase + dialog * WindowStride + control);
}

// Dialog index and control index + 1 (0 = the dialog itself) of a window handle.
bool Decode(HWND window, size_t& dialog, size_t& control) {
  uintptr_t value = reinterpret_cast<uintptr_t>(window);
  if (value < WindowBase) return false;
  dialog = (value - WindowBase) / WindowStride;
  control = (value - WindowBase) % WindowStride;
  if (dialog >= dialogs.size() || !dialogs[dialog].alive) return false;
  // Equality is allowed because of that 1: with five controls, 0 to 5 are valid.
  return control <= dialogs[dialog].controls.size();
}

// A control's handle gives nullptr as well, so callers can rely on having a dialog.
Dialog* DialogOf(HWND window) {
  size_t d, c;
  if (!Decode(window, d, c) || c != 0) return nullptr;
  return &dialogs[d];
}

// The first match wins, which matters for statics that share the id -1.
Control* ControlOf(HWND dialog, int id) {
  Dialog* d = DialogOf(dialog);
  if (d == nullptr) return nullptr;
  for (Control& c : d->controls) {
    if (c.shape.id == id) return &c;
  }
  return nullptr;
}

// Only for a handle known to decode; for another the result is not set.
size_t IndexOf(HWND window) {
  size_t d, c;
  Decode(window, d, c);
  return d;
}

// Dialog units become pixels as quarters of the base width and eighths of the base height. In a
// dialog at 0,0, a control at 8,8 lands at 3 + 12 = 15 across and 3 + 19 + 13 = 35 down.
RECT ControlRect(const Dialog& d, const Control& c) {
  LONG left = d.rect.left + Frame + c.shape.x * 6 / 4;
  LONG top = d.rect.top + Frame + Caption + c.shape.y * 13 / 8;
  return RECT{left, top, left + c.shape.cx * 6 / 4, top + c.shape.cy * 13 / 8};
}

}  // namespace

namespace host::detail {

bool IsLiveDialog(HWND window) { return DialogOf(window) != nullptr; }

// Sends a message to the dialog procedure, as the system does for notifications.
LRESULT SendToDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* d = DialogOf(dialog);
  if (d == nullptr || d->proc == nullptr) return 0;
  return d->proc(dialog, message, wParam, lParam);
}

// What a window does with a message delivered to it; `viaDialog` when IsDialogMessageA
// delivers it (keys are dialog navigation then).
LRESULT Deliver(const MSG& msg, bool viaDialog) {
  size_t d, c;
  if (!Decode(msg.hwnd, d, c)) return 0;
  HWND dialog = HandleOf(d, 0);
  if (c == 0) return SendToDialog(dialog, msg.message, msg.wParam, msg.lParam);
  // c is at least 1 here, as the dialog itself was handled above.
  const Control& control = dialogs[d].controls[c - 1];
  if (msg.message == BM_CLICK && control.kind == Kind::Button) {
    // A click arrives as WM_COMMAND with the id in the low word and a notification code of 0 in
    // the high word.
    return SendToDialog(dialog, WM_COMMAND, MAKELPARAM(control.shape.id, 0),
                        reinterpret_cast<LPARAM>(msg.hwnd));
  }
  if (viaDialog && msg.message == WM_KEYDOWN) {
    // Escape sends IDCANCEL whether or not the template has such a button, and Return sends the
    // default button's id whichever control the key was meant for.
    if (msg.wParam == VK_ESCAPE) return SendToDialog(dialog, WM_COMMAND, IDCANCEL, 0);
    if (msg.wParam == VK_RETURN) {
      int id = dialogs[d].defaultId;
      return SendToDialog(dialog, WM_COMMAND, MAKELPARAM(id, 0), 0);
    }
  }
  return 0;
}

// The first handle must be the dialog itself; the second may be that dialog or one of its
// controls.
bool BelongsTo(HWND dialog, HWND window) {
  size_t d1, c1, d2, c2;
  return Decode(dialog, d1, c1) && c1 == 0 && Decode(window, d2, c2) && d1 == d2;
}

void UserTypes(HWND dialog, int id, const std::string& text) {
  Control* c = ControlOf(dialog, id);
  if (c == nullptr) return;
  // The limit cuts typed text only; WM_SETTEXT stores its text whole.
  size_t limit = c->limit > 0 ? static_cast<size_t>(c->limit) : DefaultEditLimit;
  c->text = text.substr(0, limit);
  // Sent after the text is stored, so a handler that reads the control gets the new text.
  SendToDialog(dialog, WM_COMMAND, MAKELPARAM(id, EN_CHANGE), 0);
}

HWND ControlHandle(HWND dialog, int id) {
  size_t d, c;
  if (!Decode(dialog, d, c) || c != 0) return nullptr;
  for (size_t i = 0; i < dialogs[d].controls.size(); i++) {
    if (dialogs[d].controls[i].shape.id == id) return HandleOf(d, i + 1);
  }
  return nullptr;
}

HWND FocusedControl(HWND dialog) {
  Dialog* d = DialogOf(dialog);
  return d == nullptr ? nullptr : HandleOf(IndexOf(dialog), d->focus + 1);
}

void ResetDesktop() {
  dialogs.clear();
  classRegistered = false;
  createdBeforeClass = false;
  progressHistory.clear();
  labelHistory.clear();
}

}  // namespace host::detail

namespace host {

static HWND Latest(int templateId) {
  // Searches from the newest back and does not skip destroyed dialogs, so the handle may no longer
  // decode; WindowAlive tells.
  for (size_t i = dialogs.size(); i-- > 0;) {
    if (dialogs[i].templateId == templateId) return HandleOf(i, 0);
  }
  return nullptr;
}

HWND DestinationDialog() { return Latest(102); }
HWND ProgressDialog() { return Latest(103); }
bool WindowAlive(HWND window) {
  size_t d, c;
  return Decode(window, d, c);
}
int TemplateOf(HWND window) {
  size_t d, c;
  return Decode(window, d, c) ? dialogs[d].templateId : 0;
}
RECT WindowRectOf(HWND window) {
  // Stays all zero if the handle does not decode.
  RECT rect{0, 0, 0, 0};
  GetWindowRect(window, &rect);
  return rect;
}
int MoveCount(HWND window) {
  Dialog* d = DialogOf(window);
  return d == nullptr ? 0 : d->moves;
}
bool LastMoveRepainted(HWND window) {
  Dialog* d = DialogOf(window);
  return d != nullptr && d->lastRepaint;
}
std::string ControlText(HWND dialog, int id) {
  Control* c = ControlOf(dialog, id);
  return c == nullptr ? "" : c->text;
}
int ProgressPosition() {
  Control* c = ControlOf(ProgressDialog(), 1005);
  return c == nullptr ? 0 : c->position;
}
const std::vector<int>& ProgressHistory() { return progressHistory; }
const std::vector<std::string>& EntryLabelHistory() { return labelHistory; }
bool ProgressCreatedBeforeClass() { return createdBeforeClass; }

}  // namespace host

using host::detail::SetError;

void InitCommonControls(void) {
  host::detail::Called("InitCommonControls");
  classRegistered = true;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC proc, LPARAM param) {
  host::detail::Called("CreateDialogParamA");
  uintptr_t name = reinterpret_cast<uintptr_t>(templateName);
  const host::detail::DialogShape* shape = nullptr;
  for (const host::detail::DialogShape& candidate : host::detail::DialogShapes) {
    if (static_cast<uintptr_t>(candidate.id) == name) shape = &candidate;
  }
  if (shape == nullptr) {
    SetError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  // Creation goes on regardless; the wrong order is only noted, for ProgressCreatedBeforeClass to
  // report.
  if (name == 103 && !classRegistered) createdBeforeClass = true;
  Dialog d;
  d.templateId = static_cast<int>(name);
  d.proc = proc;
  d.alive = true;
  d.defaultId = 0;
  // The template gives the client area, to which the frame and caption are added: 200 x 80 units
  // make a window of 306 x 155 pixels.
  d.rect = RECT{0, 0, shape->cx * 6 / 4 + 2 * Frame, shape->cy * 13 / 8 + 2 * Frame + Caption};
  bool focusFound = false;
  for (size_t i = 0; i < shape->count; i++) {
    const host::detail::ControlShape& compiled = shape->controls[i];
    Control c;
    c.shape = compiled;
    c.kind = KindOf(compiled);
    c.text = compiled.text;
    if (c.kind == Kind::Button && (compiled.style & ButtonTypeMask) == DefaultPushButton) d.defaultId = compiled.id;
    // The first tab stop gets the focus: the edit field, or the progress dialog's button.
    if (!focusFound && (compiled.style & TabStop) != 0) {
      d.focus = i;
      focusFound = true;
    }
    d.controls.push_back(c);
  }
  // The dialog must be in the vector before WM_INITDIALOG, as the procedure already uses its
  // handle. From here on d is a mere copy; changes go to dialogs[index].
  dialogs.push_back(d);
  size_t index = dialogs.size() - 1;
  HWND window = HandleOf(index, 0);
  HWND focus = HandleOf(index, dialogs[index].focus + 1);
  if (proc != nullptr) proc(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  // The procedure may have destroyed the dialog while initialising it. It is reached by index
  // because the vector may have grown meanwhile.
  if (!dialogs[index].alive) return nullptr;
  if (name == 102) {
    // Recorded after WM_INITDIALOG, so the line shows the text the procedure put into the edit
    // field.
    host::Record("dialog destination edit=" + host::Quote(host::ControlText(window, 1001).c_str()));
  } else {
    host::Record("dialog progress");
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  host::detail::Called("DestroyWindow");
  Dialog* d = DialogOf(window);
  if (d == nullptr) {
    SetError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  // The dialog is still alive during WM_DESTROY, so the procedure can read its controls one last
  // time.
  if (d->proc != nullptr) d->proc(window, WM_DESTROY, 0, 0);
  DialogOf(window)->alive = false;
  return TRUE;
}

int GetSystemMetrics(int index) {
  host::detail::Called("GetSystemMetrics");
  if (index == SM_CXSCREEN) return ScreenWidth;
  if (index == SM_CYSCREEN) return ScreenHeight;
  return 0;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  host::detail::Called("GetWindowRect");
  size_t d, c;
  if (!Decode(window, d, c)) {
    SetError(1400);
    return FALSE;
  }
  *rect = c == 0 ? dialogs[d].rect : ControlRect(dialogs[d], dialogs[d].controls[c - 1]);
  return TRUE;
}

// Moves dialogs only: a control's handle fails as an invalid window.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  host::detail::Called("MoveWindow");
  Dialog* d = DialogOf(window);
  if (d == nullptr) {
    SetError(1400);
    return FALSE;
  }
  d->rect = RECT{x, y, x + width, y + height};
  d->moves++;
  d->lastRepaint = repaint != FALSE;
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  host::detail::Called("SendDlgItemMessageA");
  Control* c = ControlOf(dialog, id);
  if (c == nullptr) {
    SetError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return 0;
  }
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      c->text = text != nullptr ? text : "";
      // Collects each text set on this label in order, repeats included.
      if (id == 1006 && host::TemplateOf(dialog) == 103) labelHistory.push_back(c->text);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0) return 0;
      // wParam is the buffer size including the terminator: with 5, "archive" is cut to "arch" and
      // 4 is returned.
      size_t n = c->text.size() < wParam - 1 ? c->text.size() : wParam - 1;
      char* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(buffer, c->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(c->text.size());
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. It can't be stored as 0, which means that no limit was
      // sent.
      if (c->kind == Kind::Edit) c->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(wParam);
      return 0;
    case PBM_SETRANGE: {
      if (c->kind != Kind::Progress) return 0;
      LRESULT old = MAKELPARAM(c->rangeLow, c->rangeHigh);
      c->rangeLow = LOWORD(lParam);
      // Both ends travel in one lParam, so a range can't go beyond 65535.
      c->rangeHigh = HIWORD(lParam);
      return old;
    }
    case PBM_SETPOS: {
      if (c->kind != Kind::Progress) return 0;
      int old = c->position;
      // Going through intptr_t keeps a negative position negative, so it is clamped to the low end
      // instead of the high one.
      int position = static_cast<int>(static_cast<intptr_t>(wParam));
      if (position < c->rangeLow) position = c->rangeLow;
      if (position > c->rangeHigh) position = c->rangeHigh;
      c->position = position;
      // The history holds clamped positions, one per message, even when the bar did not move.
      progressHistory.push_back(position);
      return old;
    }
    case PBM_GETPOS:
      return c->position;
    case BM_CLICK:
      if (c->kind == Kind::Button) {
        return host::detail::SendToDialog(dialog, WM_COMMAND, MAKELPARAM(id, 0),
                                          reinterpret_cast<LPARAM>(host::detail::ControlHandle(dialog, id)));
      }
      return 0;
    default:
      return 0;
  }
}
