// Scenario files: what the parser accepts, and the runner end to end around a fake extractor.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "standin/scenario.h"
#include "tests/platform/machine.h"

namespace {

// The grammar itself is tested in scenario_file_test.cpp; here what the native runner makes of
// a parsed scenario: texts to code page 1252, faults to the stand-in's calls.
TEST(ScenarioSetup, ActionsReachTheScriptedUserInCodePage1252) {
  scn::Scenario s;
  std::string error;
  ASSERT_TRUE(scn::Parse(
      "dest set \"D:\\Übung dir\"\n"
      "dest browse\n"
      "browse D:\\Daten\\Ärger\n"
      "box yes\n"
      "box no\n"
      "box cancel\n"
      "box ok\n"
      "progress cancel after 4096 bytes\n"
      "progress escape\n",
      s, error))
      << error;
  std::vector<host::Action> played;
  // Actions are converted one by one in order, so played[i] and s.actions[i] are the same scenario
  // line in the checks below.
  for (const scn::Action& a : s.actions) played.push_back(host::ScriptedAction(a));
  ASSERT_EQ(played.size(), 9u);
  EXPECT_EQ(played[0].kind, host::Action::Kind::DestSet);
  // The literal is split after \xDC because b is a hex digit and would be read as part of the
  // escape. The r after \xC4 further down is not one, so that literal needs no split.
  EXPECT_EQ(played[0].text, "D:\\\xDC" "bung dir");
  EXPECT_EQ(played[1].kind, host::Action::Kind::DestBrowse);
  EXPECT_EQ(played[2].kind, host::Action::Kind::BrowsePick);
  EXPECT_EQ(played[2].text, "D:\\Daten\\\xC4rger");
  // Same order as the four box lines of the script, which are actions 3 to 6.
  const int answers[] = {IDYES, IDNO, IDCANCEL, IDOK};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(played[3 + i].kind, host::Action::Kind::Box);
    EXPECT_EQ(played[3 + i].answer, answers[i]);
  }
  EXPECT_EQ(played[7].kind, host::Action::Kind::ProgressCancel);
  EXPECT_EQ(played[7].after, 4096);
  // The action keeps its line number in the scenario text, counted from 1; here it is the eighth
  // line.
  EXPECT_EQ(played[7].line, 8);
  EXPECT_EQ(played[8].kind, host::Action::Kind::ProgressEscape);
  // Describe has to undo the conversion to code page 1252, since Written works on the text as the
  // scenario spelled it.
  for (size_t i = 0; i < played.size(); i++) EXPECT_EQ(host::Describe(played[i]), scn::Written(s.actions[i])) << i;
}

// Each call name of the grammar stands for the stand-in's kind of its place in the list.
TEST(ScenarioSetup, EveryFaultCallIsOneOfTheStandIn) {
  for (int i = 0; i < scn::kFaultCallCount; i++) {
    host::Call kind;
    ASSERT_TRUE(scn::FaultCallNamed(scn::kFaultCalls[i], kind)) << scn::kFaultCalls[i];
    // The enumerators of host::Call must stay in the order of kFaultCalls; a call inserted in only
    // one of the two shifts the values after it and fails here.
    EXPECT_EQ(static_cast<int>(kind), i) << scn::kFaultCalls[i];
  }
  host::Call kind;
  EXPECT_FALSE(scn::FaultCallNamed("shortwrite", kind));
}

// status is the exit code of the runner, or -1 when it did not exit normally. output holds what it
// wrote to standard output.
struct Outcome {
  int status;
  std::string output;
};

// Writes the scenario and a two-byte program file under root, then runs the runner through the
// shell and reads until its output ends. The drives lie under root/drives, apart from the c and d
// folders that the fixture maps for this process.
Outcome RunScenario(const std::string& root, const std::string& scenario) {
  std::string file = root + "/scenario.txt";
  std::ofstream(file) << scenario;
  std::string program = root + "/prog.exe";
  std::ofstream(program) << "MZ";
  std::string command = std::string(FAKE_SFXRUN) + " --scenario " + file + " --root " + root +
                        "/drives " + program;
  Outcome run{0, ""};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  int status = pclose(pipe);
  // A runner killed by a signal has no exit code; -1 matches none of the statuses expected below.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using Runner = Machine;

TEST_F(Runner, PlaysAScenarioAndPrintsItsTranscript) {
  Outcome run = RunScenario(root, "mkdir D:\\Out\ndest set \"D:\\Out\\Ä.txt\"\ndest extract\nbox yes\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "dialog destination edit=\"C:\\Temp\\paket\"\n"
            "user set \"D:\\Out\\Ä.txt\"\n"
            "user extract\n"
            "box Ausführen \"Soll Setup jetzt gestartet werden?\" yesno question -> yes\n"
            "shell open \"D:\\Out\\Ä.txt\" dir \"D:\\\"\n"
            "exit 0\n");
  // The file name may reach the disk as UTF-8 or as the single code page 1252 byte; either is
  // accepted.
  EXPECT_TRUE(std::filesystem::exists(root + "/drives/d/Out/\xC3\x84.txt") ||
              std::filesystem::exists(root + "/drives/d/Out/\xC4.txt"));
  // The scenario has no program line, so the program lands at the default path C:\Temp\paket.exe,
  // which also gives the dialog its first folder, C:\Temp\paket.
  EXPECT_TRUE(std::filesystem::exists(root + "/drives/c/Temp/paket.exe"));
}

TEST_F(Runner, InjectedFaultReachesTheProgram) {
  Outcome run = RunScenario(root, "only native\nfail open 1\ndest extract\nbox ok\n");
  // The runner's own status tells whether the scenario could be played. The program's exit code, 1
  // here, appears in the transcript instead.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("box Fehler \"Die Datei kann nicht geschrieben werden.\" ok error -> ok\nexit 1\n"),
            std::string::npos)
      << run.output;
}

TEST_F(Runner, UnplayableScenariosEndWithStatusTwo) {
  struct Case {
    const char* scenario;
    const char* lastLine;
  } cases[] = {
      {"dest cancel\nbox yes\n", "error: the program ended with actions left over: `box yes` (line 2)"},
      {"dest extract\ndest cancel\n",
       "error: a message box \"Soll Setup jetzt gestartet werden?\" waits for an answer, but the "
       "next action is `dest cancel` (line 2)"},
      {"", "error: the destination dialog waits for input, but no actions are left"},
      {"box perhaps\n", "error: line 1: unknown or malformed directive `box`"},
  };
  for (const Case& c : cases) {
    Outcome run = RunScenario(root, c.scenario);
    EXPECT_EQ(run.status, 2) << c.scenario;
    // Stops before the search below, where size() - 2 would wrap around on empty output.
    ASSERT_FALSE(run.output.empty());
    // Starting at size() - 2 skips the final line feed, so the one before the last line is found.
    // For "a\nb\n" the search starts at index 2, finds index 1 and leaves "b\n".
    std::string last = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    if (run.output.find('\n') == run.output.size() - 1) last = run.output;
    EXPECT_EQ(last, std::string(c.lastLine) + "\n") << run.output;
  }
}

}  // namespace
