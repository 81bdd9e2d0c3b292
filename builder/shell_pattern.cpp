// A small backtracking matcher; the patterns are short, the names shorter than a path.
#include "builder/shell_pattern.h"

namespace shellpattern {

namespace {

// A set at `p` (just past its "["); advances `p` past its "]" and says whether `c` is in it.
// -1 when the set has no closing "]": then the "[" is an ordinary character.
int InSet(const char*& p, unsigned char c) {
  const char* at = p;
  bool negated = *at == '!' || *at == '^';
  if (negated) at++;
  bool found = false, first = true;
  while (*at && (first || *at != ']')) {
    first = false;
    unsigned char low = (unsigned char)*at;
    if (low == '\\' && at[1]) low = (unsigned char)*++at;
    at++;
    unsigned char high = low;
    if (at[0] == '-' && at[1] && at[1] != ']') {
      at++;
      high = (unsigned char)*at;
      if (high == '\\' && at[1]) high = (unsigned char)*++at;
      at++;
    }
    if (low <= c && c <= high) found = true;
  }
  if (*at != ']') return -1;
  p = at + 1;
  return found != negated;
}

bool Match(const char* p, const char* s, bool pathname) {
  while (*p) {
    if (*p == '*') {
      while (*p == '*') p++;
      for (const char* t = s;; t++) {
        if (Match(p, t, pathname)) return true;
        if (!*t || (pathname && *t == '/')) return false;
      }
    }
    if (*p == '?') {
      if (!*s || (pathname && *s == '/')) return false;
      p++;
      s++;
      continue;
    }
    if (*p == '[') {
      const char* after = p + 1;
      int in = InSet(after, (unsigned char)*s);
      if (in >= 0) {
        if (!*s || (pathname && *s == '/') || !in) return false;
        p = after;
        s++;
        continue;
      }
    }
    if (*p == '\\' && p[1]) p++;
    if (*p != *s) return false;
    p++;
    s++;
  }
  return !*s;
}

}  // namespace

bool Matches(const std::string& pattern, const std::string& text, bool pathname) {
  return Match(pattern.c_str(), text.c_str(), pathname);
}

}  // namespace shellpattern
