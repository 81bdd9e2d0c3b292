// Reads the scenario language: one directive a line, blank-separated arguments, double
// quotes with \" and \\ for arguments that hold blanks.
#include "lib/scenario/scenario_file.h"

#include <cstdlib>

namespace scn {

// Compares exactly, case included. The index found is the enum value, so "write" at index 2 gives
// FaultCall::Write; the table and the enum must keep the same order. `call` stays untouched when
// nothing matches.
bool FaultCallNamed(const std::string& name, FaultCall& call) {
  for (int i = 0; i < kFaultCallCount; i++) {
    if (name == kFaultCalls[i]) {
      call = static_cast<FaultCall>(i);
      return true;
    }
  }
  return false;
}

namespace {

// `quoted` outlives the quotes themselves because Directive needs it to tell a keyword from an
// argument with the same text. A quoted word may be empty.
struct Word {
  std::string text;
  bool quoted;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Blanks separate arguments; inside double quotes \" and \\ are escapes, outside a
// backslash is an ordinary character (paths are written plainly). A closing quote must end
// its argument: `"a"b` is more likely a slip than two arguments.
bool Split(const std::string& line, std::vector<Word>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    if (Blank(line[i])) {
      i++;
      continue;
    }
    // Only a quote at the start of an argument opens quoting; one further in, as in a"b, is an
    // ordinary character.
    Word w{"", line[i] == '"'};
    if (w.quoted) {
      i++;
      for (;;) {
        if (i >= line.size()) {
          error = "unterminated quote";
          return false;
        }
        char c = line[i++];
        if (c == '"') break;
        // Other backslashes stay, so "C:\Temp" needs no doubling. A path ending in one does:
        // "D:\\" gives D:\, while in "D:\" the last quote is taken as text and the argument never
        // closes.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        w.text += c;
      }
      if (i < line.size() && !Blank(line[i])) {
        error = "text after a closing quote";
        return false;
      }
    } else {
      while (i < line.size() && !Blank(line[i])) w.text += line[i++];
    }
    words.push_back(w);
  }
  return true;
}

// Decimal, or hexadecimal with 0x; no sign, nothing after the digits.
bool Number(const Word& w, uint32_t limit, uint32_t& value) {
  const std::string& t = w.text;
  // strtoull would itself skip leading blanks and accept a sign, turning "-1" into a huge value,
  // so the first character must be a digit.
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  // A number too long for strtoull comes back as its largest value, which is above any 32-bit
  // limit, so this one test refuses overflow too. "0x" alone stops at the x and is refused.
  // `value` is written only on success.
  if (*end != '\0' || v > limit) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// One directive; false with a message for a malformed one.
bool Directive(const std::vector<Word>& w, int line, Scenario& s, std::string& error) {
  const std::string& d = w[0].text;
  size_t n = w.size();
  // A keyword is never quoted: `browse "cancel"` picks a folder named cancel.
  auto is = [&](size_t i, const char* word) { return i < n && !w[i].quoted && w[i].text == word; };
  // Returns true so that a branch can record its action and report success in one statement.
  // Actions are kept in the order of their lines.
  auto action = [&](Action::Kind kind, const std::string& text = std::string(), int after = 0) {
    Action a;
    a.kind = kind;
    a.text = text;
    a.after = after;
    a.line = line;
    s.actions.push_back(a);
    return true;
  };

  if (d == "program" && n == 2) {
    s.program = w[1].text;
    return true;
  }
  if (d == "cwd" && n == 2) {
    s.cwd = w[1].text;
    return true;
  }
  if (d == "mkdir" && n == 2) {
    SetupStep step;
    step.kind = SetupStep::Kind::Folder;
    step.path = w[1].text;
    step.line = line;
    s.setup.push_back(step);
    return true;
  }
  if (d == "file" && (n == 3 || (n == 5 && is(3, "attr")))) {
    SetupStep step;
    step.kind = SetupStep::Kind::File;
    step.path = w[1].text;
    step.content = w[2].text;
    step.line = line;
    // The step joins the setup only after its attributes have parsed, so a bad number leaves no
    // half-filled step behind.
    if (n == 5) {
      if (!Number(w[4], 0xFFFF, step.attributes)) {
        error = "attr needs a number up to 0xFFFF";
        return false;
      }
      step.hasAttributes = true;
    }
    s.setup.push_back(step);
    return true;
  }
  if (d == "only" && n == 2 && is(1, "native")) {
    s.onlyNative = true;
    return true;
  }
  // Free space figures and injected faults exist only on the stand-in.
  if (d == "freespace" && n == 2 && is(1, "fail")) {
    s.freeSpaceFails = s.onlyNative = true;
    return true;
  }
  if (d == "freespace" && n == 5) {
    // The figures go into the scenario one by one, but freeSpaceSet is raised only once all four
    // have parsed.
    for (int i = 0; i < 4; i++) {
      if (!Number(w[i + 1], 0xFFFFFFFFu, s.freeSpace[i])) {
        error = "freespace needs four numbers";
        return false;
      }
    }
    s.freeSpaceSet = s.onlyNative = true;
    return true;
  }
  if (d == "fail" && n == 3) {
    Fault f;
    f.call = w[1].text;
    f.line = line;
    // Serves only to check the name; the fault keeps the call as text.
    FaultCall known;
    if (!FaultCallNamed(f.call, known)) {
      error = "unknown call `" + f.call + "`";
      return false;
    }
    if (!Number(w[2], 0x7FFFFFFF, f.k) || f.k == 0) {
      error = "fail needs a call number from 1";
      return false;
    }
    s.faults.push_back(f);
    s.onlyNative = true;
    return true;
  }
  if (d == "dest" && n == 3 && is(1, "set")) return action(Action::Kind::DestSet, w[2].text);
  // A word matching none of these falls through to the general error at the end, as it does for
  // `box`.
  if (d == "dest" && n == 2) {
    if (is(1, "extract")) return action(Action::Kind::DestExtract);
    if (is(1, "cancel")) return action(Action::Kind::DestCancel);
    if (is(1, "escape")) return action(Action::Kind::DestEscape);
    if (is(1, "browse")) return action(Action::Kind::DestBrowse);
  }
  if (d == "browse" && n == 2) {
    if (is(1, "cancel")) return action(Action::Kind::BrowseCancel);
    // Anything but a bare `cancel` is taken as a folder name, with no check that the folder
    // exists.
    return action(Action::Kind::BrowsePick, w[1].text);
  }
  if (d == "box" && n == 2) {
    if (is(1, "yes")) return action(Action::Kind::BoxYes);
    if (is(1, "no")) return action(Action::Kind::BoxNo);
    if (is(1, "cancel")) return action(Action::Kind::BoxCancel);
    if (is(1, "ok")) return action(Action::Kind::BoxOk);
  }
  // The long form is `progress cancel after 4096 bytes`: five words, the number at index 3. The
  // limit of 0x7FFFFFFF keeps the later cast to int in range.
  if (d == "progress" && (is(1, "cancel") || is(1, "escape")) && (n == 2 || (n == 5 && is(2, "after")))) {
    uint32_t after = 0;
    if (n == 5 && (!Number(w[3], 0x7FFFFFFF, after) || !is(4, "bytes"))) {
      error = "after needs a number of bytes";
      return false;
    }
    return action(is(1, "cancel") ? Action::Kind::ProgressCancel : Action::Kind::ProgressEscape, "",
                  static_cast<int>(after));
  }
  error = "unknown or malformed directive `" + d + "`";
  return false;
}

}  // namespace

bool Parse(const std::string& text, Scenario& scenario, std::string& error) {
  // Cleared first, so a reused object carries nothing over. After a failure it still holds the
  // directives read before the bad line.
  scenario = Scenario();
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; `start` then passes the size and
    // stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    number++;
    size_t first = line.find_first_not_of(" \t\r");
    // `#` starts a comment only as the first character that is not blank; later it belongs to its
    // argument. Skipped lines have already been counted, so messages give the line's true position
    // in the file. Directive can rely on having at least one word.
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<Word> words;
    std::string why;
    if (!Split(line, words, why) || !Directive(words, number, scenario, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  const std::vector<Action>& a = scenario.actions;
  // Looks at neighbouring actions, not lines, so comments and setup directives may stand between
  // the two. It has to wait for the whole file, since the `browse` comes after the line it
  // answers.
  for (size_t i = 0; i < a.size(); i++) {
    bool browse = i + 1 < a.size() && (a[i + 1].kind == Action::Kind::BrowsePick ||
                                       a[i + 1].kind == Action::Kind::BrowseCancel);
    if (a[i].kind == Action::Kind::DestBrowse && !browse) {
      error = "line " + std::to_string(a[i].line) + ": `dest browse` must be followed by a `browse`";
      return false;
    }
  }
  return true;
}

std::string Written(const Action& a) {
  switch (a.kind) {
    case Action::Kind::DestSet: return "dest set \"" + a.text + "\"";
    case Action::Kind::DestExtract: return "dest extract";
    case Action::Kind::DestCancel: return "dest cancel";
    case Action::Kind::DestEscape: return "dest escape";
    case Action::Kind::DestBrowse: return "dest browse";
    case Action::Kind::BrowsePick: return "browse " + a.text;
    case Action::Kind::BrowseCancel: return "browse cancel";
    case Action::Kind::BoxYes: return "box yes";
    case Action::Kind::BoxNo: return "box no";
    case Action::Kind::BoxCancel: return "box cancel";
    case Action::Kind::BoxOk: return "box ok";
    case Action::Kind::ProgressCancel:
    case Action::Kind::ProgressEscape: {
      std::string what = a.kind == Action::Kind::ProgressCancel ? "progress cancel" : "progress escape";
      // A count of 0 means no wait, so `after 0 bytes` is written back as the short form.
      return a.after > 0 ? what + " after " + std::to_string(a.after) + " bytes" : what;
    }
  }
  // Each kind returns above. Without a default case, a compiler can warn when a new kind is not
  // handled.
  return "?";
}

std::string Describe(const Action& a) { return "`" + Written(a) + "` (line " + std::to_string(a.line) + ")"; }

}  // namespace scn
