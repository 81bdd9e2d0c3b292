// The scripted user: plays the scenario's actions where the program waits for the user.
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "platform/host_internal.h"

namespace {

// Plays a queue of scripted actions: Script appends to it, and the functions called where the
// program waits take the front action and turn it into a click, a key, typed text or a return
// value. Each of them accepts only its own kinds; a front action of another kind ends the process
// through ScenarioError, except in ProgressPeeked, which leaves it queued. When an answer is
// needed and the queue is empty, strict mode ends the process too, while otherwise a default
// answer is given.
std::deque<host::Action> actions;
bool strict = false;
std::function<void(const std::string&)> errorHook;

using Kind = host::Action::Kind;

// Does not set the line: the parser stamps it afterwards.
host::Action Make(Kind kind, const std::string& text = "", int answer = 0, int after = 0) {
  host::Action a;
  a.kind = kind;
  a.text = text;
  a.answer = answer;
  a.after = after;
  return a;
}

// Needs a non-empty queue, and must be called before the offending action is popped, since it
// describes the front one.
std::string Next() {
  const host::Action& a = actions.front();
  std::string where = a.line > 0 ? " (line " + std::to_string(a.line) + ")" : "";
  return "the next action is `" + host::Describe(a) + "`" + where;
}

bool Allowed(unsigned type, int answer) {
  // The mask drops icon and default-button bits, so MB_YESNO | MB_ICONQUESTION is judged as
  // MB_YESNO. A button set not listed here allows no answer.
  switch (type & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    default: return false;
  }
}

int NegativeAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return IDCANCEL;
    // A box with Yes, No and Cancel also gets No rather than Cancel.
    default: return IDNO;
  }
}

}  // namespace

namespace host {

Action DestSet(const std::string& cp1252) { return Make(Kind::DestSet, cp1252); }
Action DestExtract() { return Make(Kind::DestExtract); }
Action DestCancel() { return Make(Kind::DestCancel); }
Action DestEscape() { return Make(Kind::DestEscape); }
Action DestBrowse() { return Make(Kind::DestBrowse); }
Action BrowsePick(const std::string& cp1252) { return Make(Kind::BrowsePick, cp1252); }
Action BrowseCancel() { return Make(Kind::BrowseCancel); }
Action BoxAnswer(int answer) { return Make(Kind::Box, "", answer); }
Action ProgressCancel(int after) { return Make(Kind::ProgressCancel, "", 0, after); }
Action ProgressEscape(int after) { return Make(Kind::ProgressEscape, "", 0, after); }

// Spells an action in the words of the scenario file, so that a message can be matched to its line
// there.
std::string Describe(const Action& a) {
  switch (a.kind) {
    case Kind::DestSet: return "dest set " + Quote(a.text.c_str());
    case Kind::DestExtract: return "dest extract";
    case Kind::DestCancel: return "dest cancel";
    case Kind::DestEscape: return "dest escape";
    case Kind::DestBrowse: return "dest browse";
    case Kind::BrowsePick: return "browse " + Cp1252ToUtf8(a.text);
    case Kind::BrowseCancel: return "browse cancel";
    case Kind::Box:
      return std::string("box ") + (a.answer == IDYES      ? "yes"
                                    : a.answer == IDNO     ? "no"
                                    : a.answer == IDCANCEL ? "cancel"
                                                           : "ok");
    case Kind::ProgressCancel:
    case Kind::ProgressEscape: {
      std::string what = a.kind == Kind::ProgressCancel ? "progress cancel" : "progress escape";
      // A count of 0 is left out because it means the same as no `after`.
      return a.after > 0 ? what + " after " + std::to_string(a.after) : what;
    }
  }
  return "?";
}

void Script(const std::vector<Action>& more) { actions.insert(actions.end(), more.begin(), more.end()); }

std::vector<Action> PendingActions() { return std::vector<Action>(actions.begin(), actions.end()); }

void SetStrictScript(bool on) { strict = on; }

void SetScenarioErrorHook(std::function<void(const std::string&)> hook) { errorHook = std::move(hook); }

// Does not return, and callers rely on it: AnswerBox, for one, goes straight on to use the front
// action after its checks.
void ScenarioError(const std::string& message) {
  if (errorHook) errorHook(message);
  Record("error: " + message);
  // _exit skips the flushing that a normal exit does, so buffered output would be lost without
  // these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(2);
}

}  // namespace host

namespace host::detail {

// Plays one action per call. `dest set` only types the text, so another action must follow to
// leave the dialog.
void WaitForDestinationInput(HWND dialog) {
  if (actions.empty()) {
    if (strict) ScenarioError("the destination dialog waits for input, but no actions are left");
    Record("user cancel");
    PostClick(dialog, 1003);
    return;
  }
  // A copy, not a reference: pop_front destroys the element, and its text is still used
  // afterwards.
  Action a = actions.front();
  switch (a.kind) {
    case Kind::DestSet:
      actions.pop_front();
      Record("user set " + Quote(a.text.c_str()));
      UserTypes(dialog, 1001, a.text);
      return;
    case Kind::DestExtract:
      actions.pop_front();
      Record("user extract");
      PostClick(dialog, 1002);
      return;
    case Kind::DestCancel:
      actions.pop_front();
      Record("user cancel");
      PostClick(dialog, 1003);
      return;
    case Kind::DestEscape:
      actions.pop_front();
      Record("user escape");
      PostKey(dialog, VK_ESCAPE);
      return;
    case Kind::DestBrowse:
      actions.pop_front();
      Record("user browse");
      PostClick(dialog, 1004);
      return;
    default:
      ScenarioError("the destination dialog waits for input, but " + Next());
  }
}

void ProgressPeeked(HWND progress, int count) {
  if (actions.empty()) return;
  Action a = actions.front();
  // Not an error, because the window is only being peeked at: the front action may be meant for a
  // later message box.
  if (a.kind != Kind::ProgressCancel && a.kind != Kind::ProgressEscape) return;
  // With `after 3`, counts 1 to 3 pass and the action is played at 4.
  if (count <= a.after) return;
  actions.pop_front();
  if (a.kind == Kind::ProgressCancel) {
    Record("user progress-cancel");
    PostClick(progress, 1003);
  } else {
    Record("user progress-escape");
    PostKey(progress, VK_ESCAPE);
  }
}

int AnswerBox(unsigned type, const std::string& text) {
  std::string what = "a message box " + Quote(text.c_str()) + " waits for an answer, but ";
  if (actions.empty()) {
    if (strict) ScenarioError(what + "no actions are left");
    return NegativeAnswer(type);
  }
  Action a = actions.front();
  // Both checks run before the pop, so that Next still names the action at fault.
  if (a.kind != Kind::Box) ScenarioError(what + Next());
  if (!Allowed(type, a.answer)) ScenarioError(what + "the box has no such button: " + Next());
  actions.pop_front();
  return a.answer;
}

bool AnswerBrowse(std::string& folder) {
  if (actions.empty()) {
    if (strict) ScenarioError("the folder browser waits for a choice, but no actions are left");
    return false;
  }
  Action a = actions.front();
  if (a.kind != Kind::BrowsePick && a.kind != Kind::BrowseCancel) {
    ScenarioError("the folder browser waits for a choice, but " + Next());
  }
  actions.pop_front();
  // Written for a cancel as well, so the caller must go by the return value. With an empty queue
  // `folder` stays untouched.
  folder = a.text;
  return a.kind == Kind::BrowsePick;
}

// An empty result means that the whole script was played; the queue itself is not changed.
std::string LeftOverActions() {
  if (actions.empty()) return "";
  std::string list;
  for (const Action& a : actions) {
    if (!list.empty()) list += ", ";
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + temporary for an overlapping
    // copy and warns falsely (-Wrestrict).
    list += '`';
    list += Describe(a);
    list += '`';
    if (a.line > 0) list.append(" (line ").append(std::to_string(a.line)).append(")");
  }
  return "the program ended with actions left over: " + list;
}

bool StrictScript() { return strict; }

// Actions left from one run would otherwise be played in the next, ahead of those Script appends.
void ResetScript() {
  actions.clear();
  strict = false;
  errorHook = nullptr;
}

}  // namespace host::detail
