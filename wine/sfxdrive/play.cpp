// The user's side of a run. Windows are learnt from the hook's reports (and, as a fallback,
// by looking at the program's thread every 20 ms); each is reported once. The next action
// goes to the newest visible window: at once when it is meant for that kind of window, as
// an error when a message box or the browser gets an answer meant for another. The
// destination dialog stays visible while the program turns to its next step, so a wrong
// action for it only counts as an error once the program has been quiet for a while.
#include "play.h"

#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "hook_protocol.h"
#include "screenshot.h"
#include "shell_record.h"
#include "text_codec.h"
#include "window_kind.h"

namespace {

constexpr DWORD kPollMs = 20;
constexpr DWORD kIdleTimeoutMs = 20000;
constexpr DWORD kSettleMs = 1000;
constexpr DWORD kSendTimeoutMs = 5000;
constexpr DWORD kShellWaitMs = 3000;
// How often the progress dialog is looked at while nothing else happens.
constexpr DWORD kProgressSampleMs = 250;

struct SeenWindow {
  HWND window;
  WindowKind kind;
  // True once the window has had its answer; the destination dialog gets its turn back when
  // a message box or the browser has come and gone.
  bool spent;
  WPARAM icon;
  bool iconKnown;
  bool focusReported = false;
  // A message box is photographed once it has painted, before its answer (TakeShotPainted).
  bool shotPending = false;
};

struct Play {
  const std::vector<scn::Action>* actions = nullptr;
  size_t next = 0;
  const PROCESS_INFORMATION* program = nullptr;
  std::vector<SeenWindow> seen;
  int shots = 0;
  DWORD lastEvent = 0;
  HWND destination = nullptr;
  // Without the hook the program's windows are found by looking; icons stay unknown then.
  bool polling = false;
  std::string failure;
  // What the progress dialog showed when it was last looked at: a moving bar or a new entry
  // label is the program at work, however long no window comes or goes.
  DWORD lastSample = 0;
  LRESULT barPosition = -1;
  std::wstring entryLabel;
} play;

bool Failed() { return !play.failure.empty(); }

void Fail(const std::string& why) {
  if (!Failed()) play.failure = why;
}

void Touch() { play.lastEvent = GetTickCount(); }

const scn::Action* NextAction() { return play.next < play.actions->size() ? &(*play.actions)[play.next] : nullptr; }

const char* IconName(const SeenWindow& w) {
  if (!w.iconKnown) return "unknown";
  switch (w.icon) {
    case kIconNone: return "none";
    case kIconError: return "error";
    case kIconQuestion: return "question";
    case kIconWarning: return "warning";
    case kIconInformation: return "information";
    default: return "other";
  }
}

const char* ShotName(WindowKind kind) {
  switch (kind) {
    case WindowKind::kDestination: return "destination";
    case WindowKind::kProgress: return "progress";
    case WindowKind::kBox: return "box";
    case WindowKind::kBrowser: return "browser";
    default: return "window";
  }
}

SeenWindow* Find(HWND window) {
  for (SeenWindow& w : play.seen)
    if (w.window == window) return &w;
  return nullptr;
}

// Posted, so the driver never waits inside the program's reaction to the click (which may
// be a modal message box waiting for the driver).
void Click(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) {
    Fail("control " + std::to_string(id) + " not found");
    return;
  }
  PostMessageW(button, BM_CLICK, 0, 0);
}

void Perform(SeenWindow& w, const scn::Action& a);

// Runs while the program waits for the hook's report, so even a progress dialog that would
// be gone a moment later is on the picture: it is painted first, then photographed.
void TakeShot(HWND window, WindowKind kind) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  char number[8];
  wsprintfA(number, "%02d-", ++play.shots);
  RequestScreenshot(std::string(number) + ShotName(kind));
}

BOOL CALLBACK PaintPending(HWND window, LPARAM) {
  if (IsWindowVisible(window)) RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return TRUE;
}

// A message box is reported while it is being shown, before its own loop has run: before it
// has drawn its text, been activated, or let the dialog behind it paint the label it was
// given just before. A box waits for its answer, so its picture can wait too, until the
// program's thread has answered a redraw of its windows (sent, so it returns once they and
// their controls have painted) and then a message in the box's loop (so that what they
// painted has reached the screen).
void TakeShotPainted(SeenWindow& w) {
  w.shotPending = false;
  RedrawWindow(w.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  EnumThreadWindows(play.program->dwThreadId, PaintPending, 0);
  DWORD_PTR ignored;
  if (!SendMessageTimeoutW(w.window, WM_NULL, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &ignored))
    PrintNote("the message box did not answer before its picture");
  TakeShot(w.window, w.kind);
}

void OnShown(HWND window, WPARAM icon, bool iconKnown) {
  if (Failed() || Find(window)) return;
  WindowKind kind = ClassifyWindow(window, play.destination);
  play.seen.push_back(SeenWindow{window, kind, false, icon, iconKnown});
  if (kind == WindowKind::kOther) {
    PrintNote("ignoring window " + Quoted(WindowText(window)));
    return;
  }
  Touch();
  for (SeenWindow& w : play.seen)
    if (w.kind == WindowKind::kDestination || w.kind == WindowKind::kProgress) w.spent = false;
  if (kind == WindowKind::kDestination) {
    play.destination = window;
    PrintLine("dialog destination edit=" + Quoted(ControlText(window, 1001)));
  } else if (kind == WindowKind::kProgress) {
    PrintLine("dialog progress");
  }
  if (ScreenshotsWanted()) {
    if (kind == WindowKind::kBox)
      play.seen.back().shotPending = true;
    else
      TakeShot(window, kind);
  }
  // Clicked while the program still waits for this report: the click is in its queue before
  // the first message pump of the progress phase.
  const scn::Action* action = NextAction();
  if (kind == WindowKind::kProgress && action &&
      (action->kind == scn::Action::Kind::ProgressCancel || action->kind == scn::Action::Kind::ProgressEscape))
    Perform(play.seen.back(), *action);
}

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWindowShownMessage) {
    OnShown((HWND)lParam, wParam, true);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CALLBACK PollOne(HWND window, LPARAM) {
  if (IsWindowVisible(window) && !Find(window)) OnShown(window, kIconNone, false);
  return TRUE;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  if (play.polling) EnumThreadWindows(play.program->dwThreadId, PollOne, 0);
}

SeenWindow* NewestVisible() {
  for (size_t i = play.seen.size(); i-- > 0;) {
    SeenWindow& w = play.seen[i];
    if (w.kind != WindowKind::kOther && IsWindow(w.window) && IsWindowVisible(w.window)) return &w;
  }
  return nullptr;
}

bool MeantFor(scn::Action::Kind action, WindowKind kind) {
  switch (action) {
    case scn::Action::Kind::DestSet:
    case scn::Action::Kind::DestExtract:
    case scn::Action::Kind::DestCancel:
    case scn::Action::Kind::DestEscape:
    case scn::Action::Kind::DestBrowse: return kind == WindowKind::kDestination;
    case scn::Action::Kind::BrowsePick:
    case scn::Action::Kind::BrowseCancel: return kind == WindowKind::kBrowser;
    case scn::Action::Kind::ProgressCancel:
    case scn::Action::Kind::ProgressEscape: return kind == WindowKind::kProgress;
    default: return kind == WindowKind::kBox;
  }
}

// The program has been quiet for a while and still answers messages in its loop.
bool Settled(const SeenWindow& w) {
  if (GetTickCount() - play.lastEvent < kSettleMs) return false;
  DWORD before = play.lastEvent;
  DWORD_PTR ignored;
  if (!SendMessageTimeoutW(w.window, WM_NULL, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &ignored)) return false;
  return before == play.lastEvent && IsWindowVisible(w.window);
}

void AnswerBox(SeenWindow& w, const scn::Action& a) {
  int id = IDOK;
  const char* answer = "ok";
  if (a.kind == scn::Action::Kind::BoxYes) id = IDYES, answer = "yes";
  if (a.kind == scn::Action::Kind::BoxNo) id = IDNO, answer = "no";
  if (a.kind == scn::Action::Kind::BoxCancel) id = IDCANCEL, answer = "cancel";
  std::string title = WideToUtf8(WindowText(w.window));
  std::string text = Quoted(ControlText(w.window, kBoxTextId));
  std::string line = "box " + title + " " + text + " " + BoxButtons(w.window) + " " + IconName(w);
  if (!GetDlgItem(w.window, id)) {
    Fail("a message box " + text + " waits for an answer, but the box has no such button: the next action is " +
         scn::Describe(a));
    return;
  }
  PrintLine(line + " -> " + answer);
  Click(w.window, id);
}

HWND TreeOf(HWND browser) { return FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr); }

LRESULT TreeSelection(HWND tree) {
  DWORD_PTR item = 0;
  SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_NORMAL, kSendTimeoutMs, &item);
  return (LRESULT)item;
}

// Selects an existing folder in the browser. The message takes a pointer in the program's
// memory, and as a dialog's message its result says nothing: success shows as a changed
// selection in the browser's tree.
bool SelectFolder(HWND browser, const std::string& folder) {
  std::wstring path = Utf8ToWide(folder);
  DWORD attributes = GetFileAttributesW(path.c_str());
  HWND tree = TreeOf(browser);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || !tree) return false;
  LRESULT before = TreeSelection(tree);
  SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
  HANDLE process = play.program->hProcess;
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) return false;
  DWORD_PTR ignored = 0;
  bool sent = WriteProcessMemory(process, remote, path.c_str(), bytes, nullptr) &&
              SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, (LPARAM)remote, SMTO_NORMAL, kSendTimeoutMs,
                                  &ignored);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  LRESULT after = TreeSelection(tree);
  return sent && after != 0 && after != before;
}

// The control of `dialog` that has the keyboard focus in the program's thread, or null.
HWND FocusedControl(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(play.program->dwThreadId, &info) && info.hwndFocus && IsChild(dialog, info.hwndFocus))
    return info.hwndFocus;
  return nullptr;
}

// Escape as the keyboard gives it: a key-down for the control that has the focus in the
// program's thread, which its dialog loop turns into the cancel command.
void PressEscape(HWND dialog) {
  HWND target = FocusedControl(dialog);
  if (!target) target = dialog;
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

// With SFXDRIVE_REPORT_FOCUS set, the first answer to a dialog is preceded by a line that
// names the control with the keyboard focus and the default button (0: none, or not in it).
void ReportFocus(SeenWindow& w) {
  if (w.focusReported || (w.kind != WindowKind::kDestination && w.kind != WindowKind::kProgress)) return;
  w.focusReported = true;
  if (!GetEnvironmentVariableA("SFXDRIVE_REPORT_FOCUS", nullptr, 0)) return;
  HWND focused = FocusedControl(w.window);
  int focus = focused ? GetDlgCtrlID(focused) : 0;
  DWORD_PTR id = 0;
  SendMessageTimeoutW(w.window, DM_GETDEFID, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &id);
  int defaultId = HIWORD(id) == DC_HASDEFID ? LOWORD(id) : 0;
  PrintLine("focus " + std::to_string(focus) + " default " + std::to_string(defaultId));
}

void Perform(SeenWindow& w, const scn::Action& a) {
  ReportFocus(w);
  Touch();
  play.next++;
  switch (a.kind) {
    case scn::Action::Kind::DestSet: {
      PrintLine("user set " + Quoted(Utf8ToWide(a.text)));
      std::wstring text = Utf8ToWide(a.text);
      DWORD_PTR ignored;
      HWND edit = GetDlgItem(w.window, 1001);
      if (!edit || !SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_NORMAL, kSendTimeoutMs,
                                        &ignored))
        Fail("cannot set the destination text");
      return;
    }
    case scn::Action::Kind::DestExtract: PrintLine("user extract"); Click(w.window, 1002); break;
    case scn::Action::Kind::DestCancel: PrintLine("user cancel"); Click(w.window, 1003); break;
    case scn::Action::Kind::DestBrowse: PrintLine("user browse"); Click(w.window, 1004); break;
    case scn::Action::Kind::DestEscape:
      PrintLine("user escape");
      PostMessageW(w.window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      break;
    case scn::Action::Kind::BrowsePick:
      if (!SelectFolder(w.window, a.text)) {
        Fail("the folder browser cannot select " + a.text + ", which must be an existing folder: " +
             scn::Describe(a));
        return;
      }
      PrintLine("browse -> " + Quoted(Utf8ToWide(a.text)));
      Click(w.window, IDOK);
      break;
    case scn::Action::Kind::BrowseCancel:
      PrintLine("browse -> cancel");
      Click(w.window, IDCANCEL);
      break;
    case scn::Action::Kind::ProgressCancel: PrintLine("user progress-cancel"); Click(w.window, 1003); break;
    case scn::Action::Kind::ProgressEscape:
      PrintLine("user progress-escape");
      PressEscape(w.window);
      break;
    default: AnswerBox(w, a); break;
  }
  w.spent = true;
}

// Gives the newest visible window its answer, or finds that the scenario has none for it.
void Step() {
  SeenWindow* w = NewestVisible();
  if (!w || w->spent) return;
  if (w->shotPending) TakeShotPainted(*w);
  const scn::Action* a = NextAction();
  if (a && MeantFor(a->kind, w->kind)) {
    Perform(*w, *a);
    return;
  }
  // The progress dialog does not wait for the user.
  if (w->kind == WindowKind::kProgress) return;
  if (w->kind == WindowKind::kDestination && !Settled(*w)) return;
  std::string what = w->kind == WindowKind::kBox
                         ? "a message box " + Quoted(ControlText(w->window, kBoxTextId)) + " waits for an answer"
                     : w->kind == WindowKind::kBrowser ? "the folder browser waits for a choice"
                                                       : "the destination dialog waits for input";
  Fail(what + ", but " + (a ? "the next action is " + scn::Describe(*a) : std::string("no actions are left")));
}

// Counts a moving bar or a changed entry label as something happening. A stub that repaints
// slowly on a loaded machine may go far longer than the idle limit without a new window.
void WatchProgress() {
  if (GetTickCount() - play.lastSample < kProgressSampleMs) return;
  play.lastSample = GetTickCount();
  SeenWindow* w = NewestVisible();
  if (!w || w->kind != WindowKind::kProgress) return;
  DWORD_PTR position = 0;
  HWND bar = GetDlgItem(w->window, 1005);
  if (!bar || !SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &position)) return;
  std::wstring label = ControlText(w->window, 1006);
  if ((LRESULT)position != play.barPosition || label != play.entryLabel) {
    play.barPosition = (LRESULT)position;
    play.entryLabel = label;
    Touch();
  }
}

void Kill() {
  TerminateProcess(play.program->hProcess, 255);
  WaitForSingleObject(play.program->hProcess, 5000);
}

}  // namespace

bool CreateReportSink() {
  WNDCLASSA sinkClass = {};
  sinkClass.lpfnWndProc = SinkProc;
  sinkClass.hInstance = GetModuleHandleA(nullptr);
  sinkClass.lpszClassName = SFXDRIVE_SINK_CLASS;
  if (!RegisterClassA(&sinkClass)) return false;
  return CreateWindowExA(0, SFXDRIVE_SINK_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, sinkClass.hInstance,
                         nullptr) != nullptr;
}

int PlayActions(const scn::Scenario& scenario, const PROCESS_INFORMATION& program, bool hooked) {
  play.polling = !hooked;
  play.actions = &scenario.actions;
  play.program = &program;
  Touch();
  for (;;) {
    DWORD woke = MsgWaitForMultipleObjects(1, &program.hProcess, FALSE, kPollMs, QS_ALLINPUT);
    Pump();
    if (!Failed() && woke != WAIT_OBJECT_0 && WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0) Step();
    if (Failed()) {
      PrintLine("error: " + play.failure);
      Kill();
      return 2;
    }
    if (WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) break;
    WatchProgress();
    if (GetTickCount() - play.lastEvent > kIdleTimeoutMs) {
      SeenWindow* w = NewestVisible();
      PrintLine(std::string("error: timeout, nothing happened for 20 s") +
                (w ? std::string(" (") + KindName(w->kind) + " open)" : std::string()));
      Kill();
      return 2;
    }
  }
  for (const std::string& line : CollectShellLines(program.dwProcessId, kShellWaitMs)) PrintLine(line);
  DWORD code = 0;
  GetExitCodeProcess(program.hProcess, &code);
  PrintLine("exit " + std::to_string(code));
  if (NextAction()) {
    std::string left;
    for (size_t i = play.next; i < play.actions->size(); i++)
      left += (left.empty() ? "" : ", ") + scn::Describe((*play.actions)[i]);
    PrintLine("error: the program ended with actions left over: " + left);
    return 2;
  }
  return 0;
}
