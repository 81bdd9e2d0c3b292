// The matcher behind --exclude, which both builders share, against the C library's fnmatch
// (without FNM_PERIOD, as shells match in find -name): the same answer for every pair.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include "builder/shell_pattern.h"

namespace {

TEST(ShellPattern, AnswersAsFnmatchDoes) {
  const char* patterns[] = {"*", "*~", "*.bak", ".git", "?", "a?c", "[abc]*", "[!a]*", "[^a]*", "[a-c]x", "[]]",
                            "[!]]", "[a-]", "[", "a[", "\\*", "a\\?c", "docs/*.tmp", "docs/*", "*/leer", "**",
                            "a*b*c", "*ß*", "Gr[ö]ße.txt", "[z-a]", "[\\]]", "d*/*/t*"};
  const char* names[] = {"",          "a",        "abc",     "a.bak",      "x~",         ".git",   "b",
                         "]",         "-",        "[",       "a[",         "*",          "a?c",    "abc~",
                         "docs/a.tmp", "docs/x/a.tmp", "docs/", "x/leer",   "leer",       "aXbYc",  "acb",
                         "Größe.txt", "Gräße.txt", "z",      "\\",         "daten/tief/text.txt", "cx"};
  for (const char* pattern : patterns) {
    for (const char* name : names) {
      for (bool pathname : {false, true}) {
        bool expected = fnmatch(pattern, name, pathname ? FNM_PATHNAME : 0) == 0;
        EXPECT_EQ(shellpattern::Matches(pattern, name, pathname), expected)
            << "pattern \"" << pattern << "\", name \"" << name << "\"" << (pathname ? ", names with /" : "");
      }
    }
  }
}

}  // namespace
