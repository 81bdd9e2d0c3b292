// Parsing of scenario files into setup steps and user actions.
#include <cstdlib>
#include <sstream>

#include "platform/scenario.h"

namespace {

// Turns scenario text into a Scenario: ParseScenario walks the lines, Split cuts each into tokens,
// and Directive stores the result as a setting, setup step, failure or action. A token remembers
// whether it was quoted because argument keywords count only when bare: `browse cancel` cancels,
// while `browse "cancel"` picks a folder of that name. Parsing stops at the first bad line, so on
// failure the Scenario may be partly filled. The rule tying `dest browse` to a `browse` needs the
// finished action list and is checked last.
struct Token {
  std::string text;
  bool quoted;
};

// Blanks separate arguments; inside double quotes \" and \\ are escapes, outside a
// backslash is an ordinary character.
bool Split(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      i++;
      continue;
    }
    // Only a quote at the start of a token opens a quoted one: `ab"c d"` splits into `ab"c` and
    // `d"`.
    Token t{"", line[i] == '"'};
    if (t.quoted) {
      i++;
      for (;;) {
        if (i >= line.size()) {
          error = "unterminated quote";
          return false;
        }
        char c = line[i++];
        if (c == '"') break;
        // A backslash before any other character stays, so `"C:\Temp"` needs no doubling. Before
        // the closing quote it must be doubled: `"C:\Temp\"` escapes the quote and ends as
        // unterminated.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        t.text += c;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    tokens.push_back(t);
  }
  return true;
}

// Base 0 lets the prefix choose the notation: `32` and `0x20` both give 32, but `010` gives 8.
// `value` is written only on success.
bool Number(const Token& t, uint32_t& value) {
  // strtoul would stop at once on an empty text with `*end` at the terminator, and it would pass
  // as 0.
  if (t.text.empty()) return false;
  char* end;
  unsigned long v = std::strtoul(t.text.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// One directive; false with a message for a malformed one.
bool Directive(const std::vector<Token>& t, int line, host::Scenario& s, std::string& error) {
  // Needs at least one token; ParseScenario guarantees it by skipping blank lines before the call.
  const std::string& d = t[0].text;
  size_t n = t.size();
  auto path = [&](size_t i) { return host::Utf8ToCp1252(t[i].text); };
  // Stamps the line for later messages and returns true, so that a branch can add its action and
  // report success in one statement.
  auto action = [&](host::Action a) {
    a.line = line;
    s.actions.push_back(a);
    return true;
  };
  // The bounds check comes first, so a word may be tested before the token count is known, as the
  // `progress` branch does.
  auto is = [&](size_t i, const char* word) { return i < n && !t[i].quoted && t[i].text == word; };

  if (d == "program" && n == 2) {
    s.program = path(1);
    return true;
  }
  if (d == "cwd" && n == 2) {
    s.cwd = path(1);
    return true;
  }
  if (d == "mkdir" && n == 2) {
    host::SetupStep step;
    step.kind = host::SetupStep::Kind::Folder;
    step.path = path(1);
    step.line = line;
    s.setup.push_back(step);
    return true;
  }
  if (d == "file" && (n == 3 || (n == 5 && is(3, "attr")))) {
    host::SetupStep step;
    step.kind = host::SetupStep::Kind::File;
    step.path = path(1);
    // Unlike the path, the content is not converted to code page 1252 and keeps the bytes of the
    // scenario.
    step.content = t[2].text;
    step.line = line;
    if (n == 5) {
      if (!Number(t[4], step.attributes)) {
        error = "attr needs a number";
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
  if (d == "freespace" && n == 2 && is(1, "fail")) {
    s.freeSpaceFails = true;
    return true;
  }
  if (d == "freespace" && n == 5) {
    for (int i = 0; i < 4; i++) {
      if (!Number(t[i + 1], s.freeSpace[i])) {
        error = "freespace needs four numbers";
        return false;
      }
    }
    // Set only after all four numbers were read, so a half-filled array is not taken for a
    // setting.
    s.freeSpaceSet = true;
    return true;
  }
  if (d == "fail" && n == 3) {
    host::Call kind;
    uint32_t k;
    if (!host::CallFromName(t[1].text, kind)) {
      error = "unknown call `" + t[1].text + "`";
      return false;
    }
    if (!Number(t[2], k) || k == 0) {
      error = "fail needs a call number from 1";
      return false;
    }
    s.failures.push_back({kind, static_cast<int>(k)});
    return true;
  }
  if (d == "dest" && n == 3 && is(1, "set")) return action(host::DestSet(path(2)));
  // A word matching none of these falls through to the error at the end, as a wrong argument count
  // does.
  if (d == "dest" && n == 2) {
    if (is(1, "extract")) return action(host::DestExtract());
    if (is(1, "cancel")) return action(host::DestCancel());
    if (is(1, "escape")) return action(host::DestEscape());
    if (is(1, "browse")) return action(host::DestBrowse());
  }
  if (d == "browse" && n == 2) {
    return action(is(1, "cancel") ? host::BrowseCancel() : host::BrowsePick(path(1)));
  }
  if (d == "box" && n == 2) {
    if (is(1, "yes")) return action(host::BoxAnswer(IDYES));
    if (is(1, "no")) return action(host::BoxAnswer(IDNO));
    if (is(1, "cancel")) return action(host::BoxAnswer(IDCANCEL));
    if (is(1, "ok")) return action(host::BoxAnswer(IDOK));
  }
  if (d == "progress" && (is(1, "cancel") || is(1, "escape")) && (n == 2 || (n == 4 && is(2, "after")))) {
    // Without `after` the count stays 0, and ProgressPeeked acts as soon as its count reaches 1.
    uint32_t after = 0;
    if (n == 4 && !Number(t[3], after)) {
      error = "after needs a number";
      return false;
    }
    return action(is(1, "cancel") ? host::ProgressCancel(static_cast<int>(after))
                                  : host::ProgressEscape(static_cast<int>(after)));
  }
  error = "unknown or malformed directive `" + d + "`";
  return false;
}

}  // namespace

namespace host {

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
  scenario = Scenario();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so that the numbers in messages match the file.
    number++;
    std::vector<Token> tokens;
    std::string why;
    size_t first = line.find_first_not_of(" \t\r");
    // `#` starts a comment only as the first non-blank character; later in a line it belongs to a
    // token.
    if (first == std::string::npos || line[first] == '#') continue;
    if (!Split(line, tokens, why) || !Directive(tokens, number, scenario, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  const std::vector<Action>& a = scenario.actions;
  for (size_t i = 0; i < a.size(); i++) {
    // False for the last action as well, so a script ending in `dest browse` is refused.
    bool browse = i + 1 < a.size() && (a[i + 1].kind == Action::Kind::BrowsePick ||
                                       a[i + 1].kind == Action::Kind::BrowseCancel);
    if (a[i].kind == Action::Kind::DestBrowse && !browse) {
      error = "line " + std::to_string(a[i].line) + ": `dest browse` must be followed by a `browse`";
      return false;
    }
  }
  return true;
}

}  // namespace host
