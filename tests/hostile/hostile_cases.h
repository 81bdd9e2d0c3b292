// The table of crafted archives: what lies about sizes, offsets, counts and names, or
// repeats itself without end, or carries damage deep inside a long stream. Each row holds
// the program, the answers to the message boxes and what the run must show and leave; the
// native table test plays every row, the Wine sample (wine_sample.py) some of them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/hostile_run.h"

namespace hostile {

struct Case {
  const char* name;
  std::function<Bytes()> program;
  std::vector<host::Action> answers;
  std::vector<std::string> transcript;  // after the dialogs every run starts with
  std::vector<std::string> tree;        // below D:\Ziel
};

std::vector<Case> Cases();
// The rows where one file could be read as two archives (one_archive_cases.cpp).
void AddOneArchiveCases(std::vector<Case>& c);
// The name as a test name: every character but letters and digits becomes "_".
std::string CaseId(const char* name);

}  // namespace hostile
