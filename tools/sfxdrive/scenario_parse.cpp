// Reads the scenario language: one directive a line, blank-separated arguments, double
// quotes with \" and \\ for arguments that hold blanks.
#include <cstdlib>

#include "scenario.h"
#include "text_codec.h"

namespace {

// Turns scenario text into setup steps and actions, and an action back into its written form for
// messages. ParseScenario walks the lines, SplitLine cuts each into words, and ParseDirective
// matches them and appends to the scenario. Nothing is cleared first, so results add to what the
// caller passes in, and a failure leaves those of earlier lines in place. The first error ends the
// walk; whether each `dest browse` has its answer is checked once all lines are read.
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    std::string word;
    if (c == '"') {
      i++;
      bool closed = false;
      while (i < line.size()) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        // The closing quote was tested first, so an escaped one lands in the word instead of
        // ending it. A backslash before another character stays as it is: "C:\Temp" needs no
        // doubling, but in "C:\Temp\" the last quote counts as escaped and the word is
        // unterminated.
        if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) q = line[i++];
        word += q;
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        error = "text after a closing quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    // Reached for "" too, so an empty text is a word of its own and counts toward the directive's
    // length.
    words.push_back(word);
  }
  return true;
}

// Base 0 lets strtol take decimal, 0x hex or leading-zero octal: 33, 0x21 and 041 all give 33.
// Trailing characters and values outside 0 to 0xFFFF are refused.
bool ParseAttributes(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == 0 && value >= 0 && value <= 0xFFFF;
}

// Needs at least one word in w, which ParseScenario ensures by skipping blank lines. A word count
// or second word that no branch accepts drops to the general error at the end.
bool ParseDirective(const std::vector<std::string>& w, int line, Scenario& s, std::string& error) {
  const std::string& d = w[0];
  size_t n = w.size();
  auto action = [&](ActionKind kind, std::string text = std::string(), int after = 0) {
    s.actions.push_back(Action{kind, text, line, after});
    return true;
  };
  if (d == "program" && n == 2) {
    s.program = w[1];
    return true;
  }
  if (d == "cwd" && n == 2) {
    s.cwd = w[1];
    return true;
  }
  if (d == "mkdir" && n == 2) {
    s.setup.push_back(SetupStep{SetupStep::kMkdir, w[1], "", -1});
    return true;
  }
  if (d == "file" && (n == 3 || n == 5)) {
    SetupStep step{SetupStep::kFile, w[1], w[2], -1};
    // Parsed before the step is stored, so a bad number adds no step.
    if (n == 5 && (w[3] != "attr" || !ParseAttributes(w[4], step.attributes))) {
      error = "attr needs a number";
      return false;
    }
    s.setup.push_back(step);
    return true;
  }
  if (d == "only" && n == 2 && w[1] == "native") {
    s.onlyNative = true;
    return true;
  }
  // Free space figures and injected faults exist only on the stand-in.
  if (d == "freespace" || d == "fail") {
    s.onlyNative = true;
    return true;
  }
  if (d == "dest" && n == 3 && w[1] == "set") return action(ActionKind::kDestSet, w[2]);
  if (d == "dest" && n == 2) {
    if (w[1] == "extract") return action(ActionKind::kDestExtract);
    if (w[1] == "cancel") return action(ActionKind::kDestCancel);
    if (w[1] == "escape") return action(ActionKind::kDestEscape);
    if (w[1] == "browse") return action(ActionKind::kDestBrowse);
  }
  if (d == "browse" && n == 2) {
    if (w[1] == "cancel") return action(ActionKind::kBrowseCancel);
    // Any other word is taken as the folder, so one written just `cancel` reads as the cancel
    // answer.
    return action(ActionKind::kBrowsePick, w[1]);
  }
  if (d == "box" && n == 2) {
    if (w[1] == "yes") return action(ActionKind::kBoxYes);
    if (w[1] == "no") return action(ActionKind::kBoxNo);
    if (w[1] == "cancel") return action(ActionKind::kBoxCancel);
    if (w[1] == "ok") return action(ActionKind::kBoxOk);
  }
  // Under Wine the click or key comes as soon as the dialog is there, whatever N says.
  if (d == "progress" && n >= 2 && (w[1] == "cancel" || w[1] == "escape")) {
    ActionKind kind = w[1] == "cancel" ? ActionKind::kProgressCancel : ActionKind::kProgressEscape;
    if (n == 2) return action(kind);
    // end stays null and after is -1 unless the form is `after N`, so `progress cancel 3` reaches
    // the general error while `progress cancel after x` gets its own.
    char* end = nullptr;
    long after = n == 4 && w[2] == "after" ? std::strtol(w[3].c_str(), &end, 10) : -1;
    if (after >= 0 && end && *end == 0 && !w[3].empty()) return action(kind, "", (int)after);
    if (n == 4 && w[2] == "after") {
      error = "after needs a number";
      return false;
    }
  }
  error = "unknown or malformed directive `" + d + "`";
  return false;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
  size_t start = 0;
  int line = 0;
  // The `<=` gives one more, empty line after a final newline, which is skipped below; the last
  // line sets start to size + 1 and so ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    line++;
    size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos || raw[first] == '#') continue;
    std::vector<std::string> words;
    std::string why;
    if (!SplitLine(raw, words, why) || !ParseDirective(words, line, scenario, why)) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    }
  }
  // Neighbours are compared in the action list, so setup lines and comments may stand between the
  // two in the file.
  for (size_t i = 0; i < scenario.actions.size(); i++) {
    if (scenario.actions[i].kind != ActionKind::kDestBrowse) continue;
    bool next = i + 1 < scenario.actions.size() && (scenario.actions[i + 1].kind == ActionKind::kBrowsePick ||
                                                    scenario.actions[i + 1].kind == ActionKind::kBrowseCancel);
    if (!next) {
      error = "line " + std::to_string(scenario.actions[i].line) + ": `dest browse` must be followed by a `browse`";
      return false;
    }
  }
  return true;
}

static std::string Written(const Action& a) {
  switch (a.kind) {
    case ActionKind::kDestSet: return "dest set " + QuotedUtf8(a.text);
    case ActionKind::kDestExtract: return "dest extract";
    case ActionKind::kDestCancel: return "dest cancel";
    case ActionKind::kDestEscape: return "dest escape";
    case ActionKind::kDestBrowse: return "dest browse";
    case ActionKind::kBrowsePick: return "browse " + a.text;
    case ActionKind::kBrowseCancel: return "browse cancel";
    case ActionKind::kBoxYes: return "box yes";
    case ActionKind::kBoxNo: return "box no";
    case ActionKind::kBoxCancel: return "box cancel";
    case ActionKind::kBoxOk: return "box ok";
    case ActionKind::kProgressCancel:
    case ActionKind::kProgressEscape: {
      std::string what = a.kind == ActionKind::kProgressCancel ? "progress cancel" : "progress escape";
      // A count of 0 is left out, the same as when none was given.
      return a.after > 0 ? what + " after " + std::to_string(a.after) : what;
    }
  }
  return "?";
}

std::string DescribeAction(const Action& a) {
  return "`" + Written(a) + "` (line " + std::to_string(a.line) + ")";
}
