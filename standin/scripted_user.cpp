// The scripted user: plays the scenario's actions where the program waits for the user.
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "standin/host_internal.h"
#include "lib/scenario/scenario_file.h"

namespace {

// Plays a queue of actions in order at the points where the program waits for the user: the
// destination dialog, a message box, the folder browser and the peeks of a progress dialog. Each
// point looks at the front action and removes it only when it fits. One that does not fit ends the
// process through ScenarioError, except at a progress peek, which leaves it for later. With an
// empty queue the dialog, box and browser fall back to a default answer, or end the process when
// `strict` is set.
std::deque<host::Action> actions;
bool strict = false;
std::function<void(const std::string&)> errorHook;

using Kind = host::Action::Kind;

// Fields a kind does not use keep neutral values. The line is not set here: ScriptedAction fills
// it in, and Quoted shows it only when it is above 0.
host::Action Make(Kind kind, const std::string& text = "", int answer = 0, int after = 0) {
  host::Action a;
  a.kind = kind;
  a.text = text;
  a.answer = answer;
  a.after = after;
  return a;
}

// The action in back quotes as the grammar writes it, with its line when it has one.
std::string Quoted(const host::Action& a) {
  // Appended piece by piece: GCC 12 at -O3 takes "literal" + temporary for an overlapping
  // copy and warns falsely (-Wrestrict).
  std::string quoted = "`";
  quoted += host::Describe(a);
  quoted += '`';
  if (a.line > 0) quoted.append(" (line ").append(std::to_string(a.line)).append(")");
  return quoted;
}

// Reads the front, so the queue must not be empty and the action must not have been popped yet.
std::string Next() { return "the next action is " + Quoted(actions.front()); }

// Tells whether the box has the scripted button: IDCANCEL fits MB_YESNOCANCEL but not MB_YESNO.
// Box types not listed accept no answer at all.
bool Allowed(unsigned type, int answer) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    default: return false;
  }
}

// The answer when no script is left and the script is not strict. MB_YESNOCANCEL takes the default
// branch and gets IDNO, not IDCANCEL.
int NegativeAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return IDCANCEL;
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

std::string Describe(const Action& a) {
  // Written by the grammar, so that both runners name an action alike.
  using Line = scn::Action::Kind;
  scn::Action line;
  // Actions hold code page 1252 while the grammar writes UTF-8, so this undoes the conversion made
  // in ScriptedAction.
  line.text = Cp1252ToUtf8(a.text);
  line.after = a.after;
  switch (a.kind) {
    case Kind::DestSet: line.kind = Line::DestSet; break;
    case Kind::DestExtract: line.kind = Line::DestExtract; break;
    case Kind::DestCancel: line.kind = Line::DestCancel; break;
    case Kind::DestEscape: line.kind = Line::DestEscape; break;
    case Kind::DestBrowse: line.kind = Line::DestBrowse; break;
    case Kind::BrowsePick: line.kind = Line::BrowsePick; break;
    case Kind::BrowseCancel: line.kind = Line::BrowseCancel; break;
    case Kind::Box:
      // The grammar has one kind per button, so the answer picks it; anything but yes, no or
      // cancel is written as ok.
      line.kind = a.answer == IDYES ? Line::BoxYes : a.answer == IDNO ? Line::BoxNo
                  : a.answer == IDCANCEL ? Line::BoxCancel : Line::BoxOk;
      break;
    case Kind::ProgressCancel: line.kind = Line::ProgressCancel; break;
    case Kind::ProgressEscape: line.kind = Line::ProgressEscape; break;
  }
  return scn::Written(line);
}

// Appends, so a second call continues the script instead of replacing it.
void Script(const std::vector<Action>& more) { actions.insert(actions.end(), more.begin(), more.end()); }

std::vector<Action> PendingActions() { return std::vector<Action>(actions.begin(), actions.end()); }

void SetStrictScript(bool on) { strict = on; }

void SetScenarioErrorHook(std::function<void(const std::string&)> hook) { errorHook = std::move(hook); }

void ScenarioError(const std::string& message) {
  // Runs first because nothing after _exit could; a hook that throws leaves this function before
  // the exit.
  if (errorHook) errorHook(message);
  Record("error: " + message);
  // _exit does not flush the stdio buffers, so the last output would be lost without this.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(2);
}

}  // namespace host

namespace host::detail {

void WaitForDestinationInput(HWND dialog) {
  if (actions.empty()) {
    if (strict) ScenarioError("the destination dialog waits for input, but no actions are left");
    Record("user cancel");
    // The same click as a scripted cancel, so a program run without a script gets an end to its
    // dialog instead of waiting for ever.
    PostClick(dialog, 1003);
    return;
  }
  // A copy, so its text stays valid after the pop.
  Action a = actions.front();
  switch (a.kind) {
    case Kind::DestSet:
      actions.pop_front();
      Record("user set " + Quote(a.text.c_str()));
      // No click is posted here; GetMessageA asks again when the queue is still empty, and the
      // next action follows.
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

void ProgressPeeked(HWND progress) {
  if (actions.empty()) return;
  Action a = actions.front();
  // Not an error: the program is only polling, and the front action may be meant for a later box
  // or dialog.
  if (a.kind != Kind::ProgressCancel && a.kind != Kind::ProgressEscape) return;
  // With `after` at 5000, a peek at 4999 bytes leaves the action queued and the first peek at 5000
  // or more plays it. One peek plays at most one action.
  if (BytesWritten() < static_cast<uint64_t>(a.after)) return;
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
  // Both checks come before the pop, so that Next can still name the action at fault.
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
  // Set for a cancel too, so only the result tells a pick from a cancel; with no actions left,
  // `folder` is untouched.
  folder = a.text;
  return a.kind == Kind::BrowsePick;
}

// An empty result means the script was played out. ExitProcess asks only in strict mode, and any
// other result replaces the program's exit code with 2.
std::string LeftOverActions() {
  if (actions.empty()) return "";
  std::string list;
  for (const Action& a : actions) {
    if (!list.empty()) list += ", ";
    list += Quoted(a);
  }
  return "the program ended with actions left over: " + list;
}

bool StrictScript() { return strict; }

void ResetScript() {
  actions.clear();
  strict = false;
  errorHook = nullptr;
}

}  // namespace host::detail
