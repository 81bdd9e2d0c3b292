// Scenario files: what the parser accepts, and the runner end to end around a fake extractor.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "platform/scenario.h"
#include "tests/platform/machine.h"

namespace {

TEST(ScenarioParser, ReadsSetupAndActions) {
  host::Scenario s;
  std::string error;
  ASSERT_TRUE(host::ParseScenario(
      "# comment\n"
      "program D:\\x\\Übung.exe\n"
      "file D:\\Ziel\\a.txt \"say \\\"hi\\\" \\\\o/\" attr 0x21\n"
      "fail write 3\n"
      "freespace 8 512 10 100\n"
      "dest set \"D:\\Out dir\"\n"
      "dest browse\n"
      "browse \"cancel\"\n"
      "box yes\n"
      "progress cancel after 4\n"
      "progress escape\n",
      s, error))
      << error;
  EXPECT_EQ(s.program, "D:\\x\\\xDC" "bung.exe");
  ASSERT_EQ(s.setup.size(), 1u);
  EXPECT_EQ(s.setup[0].content, "say \"hi\" \\o/");
  EXPECT_EQ(s.setup[0].attributes, 0x21u);
  ASSERT_EQ(s.failures.size(), 1u);
  EXPECT_EQ(s.failures[0].first, host::Call::Write);
  EXPECT_EQ(s.freeSpace[2], 10u);
  ASSERT_EQ(s.actions.size(), 6u);
  EXPECT_EQ(s.actions[0].text, "D:\\Out dir");
  EXPECT_EQ(s.actions[2].kind, host::Action::Kind::BrowsePick);  // quoted: a folder named cancel
  EXPECT_EQ(s.actions[4].after, 4);
  EXPECT_EQ(s.actions[4].line, 10);
  EXPECT_EQ(s.actions[5].kind, host::Action::Kind::ProgressEscape);
}

TEST(ScenarioParser, RejectsMalformedLinesByNumber) {
  const char* bad[] = {
      "dest jump",  "box maybe",       "fail explode 1", "fail read 0",
      "dest set \"open", "dest browse\nbox ok", "freespace 1 2 3", "progress cancel after x",
      "progress escape after", "progress escape now",
  };
  for (const char* text : bad) {
    host::Scenario s;
    std::string error;
    EXPECT_FALSE(host::ParseScenario(std::string("cwd C:\\\n") + text, s, error)) << text;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

struct Outcome {
  int status;
  std::string output;
};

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
  EXPECT_TRUE(std::filesystem::exists(root + "/drives/d/Out/\xC3\x84.txt") ||
              std::filesystem::exists(root + "/drives/d/Out/\xC4.txt"));
  EXPECT_TRUE(std::filesystem::exists(root + "/drives/c/Temp/paket.exe"));
}

TEST_F(Runner, InjectedFaultReachesTheProgram) {
  Outcome run = RunScenario(root, "only native\nfail open 1\ndest extract\nbox ok\n");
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
    ASSERT_FALSE(run.output.empty());
    std::string last = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    if (run.output.find('\n') == run.output.size() - 1) last = run.output;
    EXPECT_EQ(last, std::string(c.lastLine) + "\n") << run.output;
  }
}

}  // namespace
