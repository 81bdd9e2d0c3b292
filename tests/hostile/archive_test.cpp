// Crafted archives, one table row each with the transcript and the files it must leave:
// what lies about sizes, offsets, counts and names, or repeats itself without end, is
// reported where the walk meets it, and nothing but complete, verified files remains.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_run.h"

namespace hostile {

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

namespace {

class HostileArchive : public ::testing::TestWithParam<Case> {};

TEST_P(HostileArchive, EndsAsExpected) {
  const Case& c = GetParam();
  Outcome out = RunProgram(c.program(), c.answers);
  EXPECT_EQ(out.transcript, c.transcript);
  std::vector<std::string> files;
  for (const std::string& line : out.tree) {
    if (line.back() != '\\') files.push_back(line);
  }
  EXPECT_EQ(files, c.tree);
  EXPECT_NE(out.status, 2);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return CaseId(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace hostile
