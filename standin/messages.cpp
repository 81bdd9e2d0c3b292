// The thread's message queue and the loop calls. When the program waits on an empty queue
// the scripted user is asked to act.
#include <deque>

#include "standin/host_internal.h"

namespace {

// Keeps one message queue and, apart from it, a quit flag that becomes WM_QUIT only once the queue
// is empty. When GetMessageA finds neither, it lets the scripted user act on the destination
// dialog and looks again, so a posted click or key comes back as the next message. PeekMessageA
// does not wait; it only gives a due progress action the chance to be posted. Both ignore the
// window and range filters.
std::deque<MSG> queue;
bool quitPending = false;
int quitCode = 0;

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  queue.push_back(msg);
}

void QuitMessage(LPMSG msg) {
  *msg = MSG{};
  msg->message = WM_QUIT;
  msg->wParam = static_cast<WPARAM>(quitCode);
}

// Messages for windows destroyed meanwhile are dropped, as the system drops them.
void DropDead() {
  // Only the front is tested: a dead window's message further back stays until it gets there, so
  // both readers call this right before looking at the queue.
  while (!queue.empty() && queue.front().hwnd != nullptr && !host::WindowAlive(queue.front().hwnd)) {
    queue.pop_front();
  }
}

}  // namespace

namespace host::detail {

void PostClick(HWND dialog, int id) { Post(ControlHandle(dialog, id), BM_CLICK, 0, 0); }

void PostKey(HWND dialog, int virtualKey) {
  Post(FocusedControl(dialog), WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
}

void ResetMessages() {
  queue.clear();
  quitPending = false;
  quitCode = 0;
}

}  // namespace host::detail

void PostQuitMessage(int code) {
  host::detail::Called("PostQuitMessage");
  quitPending = true;
  quitCode = code;
}

BOOL GetMessageA(LPMSG msg, HWND, UINT, UINT) {
  host::detail::Called("GetMessageA");
  for (;;) {
    DropDead();
    if (!queue.empty()) {
      *msg = queue.front();
      queue.pop_front();
      return msg->message != WM_QUIT;
    }
    if (quitPending) {
      quitPending = false;
      QuitMessage(msg);
      return FALSE;
    }
    HWND destination = host::DestinationDialog();
    if (destination != nullptr && host::WindowAlive(destination)) {
      // The action need not post anything, so the loop starts over and, if the queue is still
      // empty, asks for the next one.
      host::detail::WaitForDestinationInput(destination);
    } else {
      host::ScenarioError("the program waits for a message, but no window expects input");
    }
  }
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  host::detail::Called("PeekMessageA");
  HWND progress = host::ProgressDialog();
  // Done before the queue is read, so a cancel that falls due now is seen by this same peek.
  if (progress != nullptr && host::WindowAlive(progress)) host::detail::ProgressPeeked(progress);
  DropDead();
  if (!queue.empty()) {
    *msg = queue.front();
    if (remove & PM_REMOVE) queue.pop_front();
    return TRUE;
  }
  if (quitPending) {
    QuitMessage(msg);
    // Without PM_REMOVE the flag stays set and the next call reports the quit again.
    if (remove & PM_REMOVE) quitPending = false;
    return TRUE;
  }
  return FALSE;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  host::detail::Called("IsDialogMessageA");
  if (!host::detail::IsLiveDialog(dialog) || !host::detail::BelongsTo(dialog, msg->hwnd)) {
    return FALSE;
  }
  host::detail::Deliver(*msg, true);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  host::detail::Called("TranslateMessage"); return msg->message == WM_KEYDOWN; }

LRESULT DispatchMessageA(const MSG* msg) {
  host::detail::Called("DispatchMessageA"); return host::detail::Deliver(*msg, false); }
