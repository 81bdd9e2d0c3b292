// The scenario grammar both runners read: a table of lines it takes, with what it makes of
// them, and a table of lines it refuses, with the message.
#include <gtest/gtest.h>

#include "lib/scenario/scenario_file.h"

namespace {

using Kind = scn::Action::Kind;

// One action line and the action it is.
struct ActionCase {
  const char* line;
  Kind kind;
  // The text expected once quotes are removed and escapes resolved; empty for actions that carry
  // none.
  const char* text;
  // Byte count of a progress action. It is 0 both when no count is given and when 0 is written.
  int after;
  const char* written;  // how Written gives it back
};

const ActionCase kActions[] = {
    {"dest set \"D:\\Out dir\"", Kind::DestSet, "D:\\Out dir", 0, "dest set \"D:\\Out dir\""},
    {"dest set D:\\Out", Kind::DestSet, "D:\\Out", 0, "dest set \"D:\\Out\""},
    {"dest set \"\"", Kind::DestSet, "", 0, "dest set \"\""},
    {"dest set \"say \\\"hi\\\" \\\\o/\"", Kind::DestSet, "say \"hi\" \\o/", 0, "dest set \"say \"hi\" \\o/\""},
    {"dest set \"a\\b\"", Kind::DestSet, "a\\b", 0, "dest set \"a\\b\""},  // \b is no escape
    {"dest extract", Kind::DestExtract, "", 0, "dest extract"},
    {"  dest\textract\r", Kind::DestExtract, "", 0, "dest extract"},
    {"dest cancel", Kind::DestCancel, "", 0, "dest cancel"},
    {"dest escape", Kind::DestEscape, "", 0, "dest escape"},
    {"browse D:\\Data", Kind::BrowsePick, "D:\\Data", 0, "browse D:\\Data"},
    {"browse \"D:\\Meine Daten\"", Kind::BrowsePick, "D:\\Meine Daten", 0, "browse D:\\Meine Daten"},
    {"browse cancel", Kind::BrowseCancel, "", 0, "browse cancel"},
    {"browse \"cancel\"", Kind::BrowsePick, "cancel", 0, "browse cancel"},  // a folder named cancel
    {"box yes", Kind::BoxYes, "", 0, "box yes"},
    {"box no", Kind::BoxNo, "", 0, "box no"},
    {"box cancel", Kind::BoxCancel, "", 0, "box cancel"},
    {"box ok", Kind::BoxOk, "", 0, "box ok"},
    {"progress cancel", Kind::ProgressCancel, "", 0, "progress cancel"},
    {"progress cancel after 10 bytes", Kind::ProgressCancel, "", 10, "progress cancel after 10 bytes"},
    {"progress cancel after 0 bytes", Kind::ProgressCancel, "", 0, "progress cancel"},
    {"progress cancel after 0x10 bytes", Kind::ProgressCancel, "", 16, "progress cancel after 16 bytes"},
    {"progress escape", Kind::ProgressEscape, "", 0, "progress escape"},
    {"progress escape after 10 bytes", Kind::ProgressEscape, "", 10, "progress escape after 10 bytes"},
};

TEST(ScenarioGrammar, ReadsEachActionLine) {
  for (const ActionCase& c : kActions) {
    scn::Scenario s;
    std::string error;
    ASSERT_TRUE(scn::Parse(std::string("# a comment\n\n") + c.line + "\n", s, error)) << c.line << ": " << error;
    // Must stop the test on a mismatch, as actions[0] is read next.
    ASSERT_EQ(s.actions.size(), 1u) << c.line;
    const scn::Action& a = s.actions[0];
    EXPECT_EQ(a.kind, c.kind) << c.line;
    EXPECT_EQ(a.text, c.text) << c.line;
    EXPECT_EQ(a.after, c.after) << c.line;
    EXPECT_EQ(a.line, 3) << c.line;
    EXPECT_EQ(scn::Written(a), c.written) << c.line;
    EXPECT_EQ(scn::Describe(a), std::string("`") + c.written + "` (line 3)") << c.line;
    // An action line must leave the rest of the scenario untouched, and in particular must not tie
    // it to the native runner.
    EXPECT_TRUE(s.setup.empty() && s.faults.empty() && !s.onlyNative) << c.line;
  }
}

TEST(ScenarioGrammar, ReadsTheSetup) {
  scn::Scenario s;
  std::string error;
  // The text opens with a UTF-8 byte order mark, which has to be skipped for the first line to be
  // taken as a comment. The program literal is split after \x9C because the b that follows is a
  // hex digit.
  ASSERT_TRUE(scn::Parse("\xEF\xBB\xBF"
                         "# archive: basic\n"
                         "program D:\\x\\\xC3\x9C" "bung.exe\n"
                         "cwd C:\\Temp\n"
                         "mkdir D:\\Ziel\\docs\n"
                         "file D:\\Ziel\\a.txt \"say \\\"hi\\\" \\\\o/\" attr 0x21\n"
                         "file \"D:\\Ziel\\b c.txt\" \"\"\n"
                         "file D:\\Ziel\\d.txt \"x\" attr 2\n",
                         s, error))
      << error;
  EXPECT_EQ(s.program, "D:\\x\\\xC3\x9C" "bung.exe");  // UTF-8 as written
  EXPECT_EQ(s.cwd, "C:\\Temp");
  // mkdir and file lines share one list in the order written, while program and cwd go to fields
  // of their own. That gives one folder and three files.
  ASSERT_EQ(s.setup.size(), 4u);
  EXPECT_EQ(s.setup[0].kind, scn::SetupStep::Kind::Folder);
  EXPECT_EQ(s.setup[0].path, "D:\\Ziel\\docs");
  EXPECT_EQ(s.setup[0].line, 4);
  EXPECT_EQ(s.setup[1].kind, scn::SetupStep::Kind::File);
  EXPECT_EQ(s.setup[1].content, "say \"hi\" \\o/");
  // hasAttributes tells a file line with attr from one without, so that attr 0 could be told from
  // no attr.
  EXPECT_TRUE(s.setup[1].hasAttributes);
  // attr takes hexadecimal, as here, and decimal, as in the last file line.
  EXPECT_EQ(s.setup[1].attributes, 0x21u);
  EXPECT_EQ(s.setup[2].path, "D:\\Ziel\\b c.txt");
  EXPECT_EQ(s.setup[2].content, "");
  EXPECT_FALSE(s.setup[2].hasAttributes);
  EXPECT_EQ(s.setup[3].attributes, 2u);
  EXPECT_FALSE(s.onlyNative);
}

TEST(ScenarioGrammar, DefaultsWithoutSetupLines) {
  scn::Scenario s;
  std::string error;
  ASSERT_TRUE(scn::Parse("dest cancel", s, error)) << error;  // no final line feed
  // The default applies when no program line is given; cwd has no such default and stays empty.
  EXPECT_EQ(s.program, "C:\\Temp\\paket.exe");
  EXPECT_EQ(s.cwd, "");
  ASSERT_EQ(s.actions.size(), 1u);
}

TEST(ScenarioGrammar, StandInOnlyLinesMarkTheScenarioNative) {
  // What each line is expected to set besides onlyNative, which is checked for every case.
  struct Case {
    const char* line;
    bool freeSpaceSet, freeSpaceFails;
    size_t faults;
  };
  // The last three lines mark the scenario native by themselves, without an only native line. A
  // failing freespace sets freeSpaceFails and leaves freeSpaceSet false, so the two are told
  // apart.
  const Case cases[] = {
      {"only native", false, false, 0},
      {"freespace 64 512 67108864 100000000", true, false, 0},
      {"freespace fail", false, true, 0},
      {"fail write 3", false, false, 1},
  };
  for (const Case& c : cases) {
    scn::Scenario s;
    std::string error;
    ASSERT_TRUE(scn::Parse(c.line, s, error)) << c.line << ": " << error;
    EXPECT_TRUE(s.onlyNative) << c.line;
    EXPECT_EQ(s.freeSpaceSet, c.freeSpaceSet) << c.line;
    EXPECT_EQ(s.freeSpaceFails, c.freeSpaceFails) << c.line;
    EXPECT_EQ(s.faults.size(), c.faults) << c.line;
  }
  scn::Scenario s;
  std::string error;
  // 0xFFFFFFFF is the largest number freespace takes; the table of malformed lines has 0x100000000
  // refused.
  ASSERT_TRUE(scn::Parse("freespace 64 512 67108864 0xFFFFFFFF\nfail write 3\nfail open 1\n", s, error)) << error;
  EXPECT_EQ(s.freeSpace[0], 64u);
  EXPECT_EQ(s.freeSpace[1], 512u);
  EXPECT_EQ(s.freeSpace[2], 67108864u);
  EXPECT_EQ(s.freeSpace[3], 0xFFFFFFFFu);
  ASSERT_EQ(s.faults.size(), 2u);
  // The parser keeps the call as its name, along with the call number and the line. Faults stay in
  // the order written.
  EXPECT_EQ(s.faults[0].call, "write");
  EXPECT_EQ(s.faults[0].k, 3u);
  EXPECT_EQ(s.faults[0].line, 2);
  EXPECT_EQ(s.faults[1].call, "open");
}

TEST(ScenarioGrammar, TakesEveryFaultCall) {
  // Runs over the grammar's own list, so a call added there is covered without a change here. 1 is
  // the lowest call number accepted.
  for (const char* call : scn::kFaultCalls) {
    scn::Scenario s;
    std::string error;
    EXPECT_TRUE(scn::Parse(std::string("fail ") + call + " 1", s, error)) << call << ": " << error;
  }
}

// A malformed line, after a good first line, and the message for it.
struct Malformed {
  const char* text;
  const char* error;
};

// A line whose words do not fit a directive gets the general message with its first word as
// written, so Dest is refused with its capital. Where the form fits but a value does not, the
// message names the value: fail read lacks a word and is malformed, while fail read 0 needs a call
// number from 1. A quote ending in \" stays open, because that is an escape. dest browse is
// reported at its own line, whether another action or the end of the text follows.
const Malformed kMalformed[] = {
    {"dest jump", "line 2: unknown or malformed directive `dest`"},
    {"dest", "line 2: unknown or malformed directive `dest`"},
    {"dest extract now", "line 2: unknown or malformed directive `dest`"},
    {"dest \"extract\"", "line 2: unknown or malformed directive `dest`"},
    {"dest set", "line 2: unknown or malformed directive `dest`"},
    {"dest set a b", "line 2: unknown or malformed directive `dest`"},
    {"dest set \"open", "line 2: unterminated quote"},
    {"dest set \"D:\\Out\"x", "line 2: text after a closing quote"},
    {"dest set \"D:\\Out\\\"", "line 2: unterminated quote"},
    {"box maybe", "line 2: unknown or malformed directive `box`"},
    {"box", "line 2: unknown or malformed directive `box`"},
    {"browse", "line 2: unknown or malformed directive `browse`"},
    {"Dest extract", "line 2: unknown or malformed directive `Dest`"},
    {"jump", "line 2: unknown or malformed directive `jump`"},
    {"program", "line 2: unknown or malformed directive `program`"},
    {"cwd a b", "line 2: unknown or malformed directive `cwd`"},
    {"mkdir", "line 2: unknown or malformed directive `mkdir`"},
    {"file D:\\a.txt", "line 2: unknown or malformed directive `file`"},
    {"file D:\\a.txt \"x\" attr", "line 2: unknown or malformed directive `file`"},
    {"file D:\\a.txt \"x\" mode 1", "line 2: unknown or malformed directive `file`"},
    {"file D:\\a.txt \"x\" attr x", "line 2: attr needs a number up to 0xFFFF"},
    {"file D:\\a.txt \"x\" attr 0x10000", "line 2: attr needs a number up to 0xFFFF"},
    {"file D:\\a.txt \"x\" attr -1", "line 2: attr needs a number up to 0xFFFF"},
    {"only", "line 2: unknown or malformed directive `only`"},
    {"only wine", "line 2: unknown or malformed directive `only`"},
    {"fail explode 1", "line 2: unknown call `explode`"},
    {"fail read 0", "line 2: fail needs a call number from 1"},
    {"fail read x", "line 2: fail needs a call number from 1"},
    {"fail read", "line 2: unknown or malformed directive `fail`"},
    {"freespace 1 2 3", "line 2: unknown or malformed directive `freespace`"},
    {"freespace 1 2 3 x", "line 2: freespace needs four numbers"},
    {"freespace 1 2 3 0x100000000", "line 2: freespace needs four numbers"},
    {"freespace 1 2 3 +4", "line 2: freespace needs four numbers"},
    {"progress", "line 2: unknown or malformed directive `progress`"},
    {"progress cancel after x bytes", "line 2: after needs a number of bytes"},
    {"progress cancel after -1 bytes", "line 2: after needs a number of bytes"},
    {"progress cancel after 10x bytes", "line 2: after needs a number of bytes"},
    // The count of pumps it once took: a number alone, or another unit, is refused.
    {"progress cancel after 10", "line 2: unknown or malformed directive `progress`"},
    {"progress cancel after 10 pumps", "line 2: after needs a number of bytes"},
    {"progress escape after", "line 2: unknown or malformed directive `progress`"},
    {"progress escape now", "line 2: unknown or malformed directive `progress`"},
    {"progress escape after 1 2", "line 2: after needs a number of bytes"},
    {"progress escape after 1 bytes 2", "line 2: unknown or malformed directive `progress`"},
    {"progress stop", "line 2: unknown or malformed directive `progress`"},
    {"dest browse\nbox ok", "line 2: `dest browse` must be followed by a `browse`"},
    {"dest browse", "line 2: `dest browse` must be followed by a `browse`"},
};

TEST(ScenarioGrammar, RefusesMalformedLinesByNumber) {
  for (const Malformed& c : kMalformed) {
    scn::Scenario s;
    std::string error;
    EXPECT_FALSE(scn::Parse(std::string("cwd C:\\\n") + c.text, s, error)) << c.text;
    // The whole message is compared, so rewording one in the parser means changing this table as
    // well.
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The first bad line is the one reported, whatever follows.
TEST(ScenarioGrammar, ReportsTheFirstBadLine) {
  scn::Scenario s;
  std::string error;
  EXPECT_FALSE(scn::Parse("dest extract\n# fine\nbox maybe\nbox never\n", s, error));
  EXPECT_EQ(error, "line 3: unknown or malformed directive `box`");
}

}  // namespace
