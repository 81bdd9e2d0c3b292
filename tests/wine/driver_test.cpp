// scripts/wine-run.sh and sfxdrive.exe, played against dummystub.exe: a small program with
// the extractor's dialogs, so the driver's side is checked without depending on the stub.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The build passes in the folder of the Windows binaries as a macro; SetUp checks the four it
// needs there before a test runs.
const std::string kWin32 = KORVALIN_WIN32_DIR;

struct Outcome {
  // The script's own exit status, or -1 when it could not be started or did not exit normally. The
  // played program's exit code stands only in the transcript, as its "exit N" line.
  int status;
  std::string transcript;
};

// Reads bytes unconverted, so code page 1252 text can be compared as it is. A file that cannot be
// opened gives an empty string, which then fails the comparison.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh work folder for its scenario and drive root, while the Wine prefix
// outlives the single run and is shared between tests.
class WineDriver : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without Wine or the Windows
    // build reports skipped tests, not failures.
    for (const char* binary : {"sfxdrive.exe", "sfxhook.dll", "dummystub.exe", "setuprec.exe"})
      if (!fs::exists(kWin32 + "/" + binary)) GTEST_SKIP() << "no " << binary << " in " << kWin32;
    if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "no wine";
    char pattern[] = "/tmp/wine-driver-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work = pattern;
    // The last argument 0 keeps a driver path already set in the environment; the dummy's setup
    // path below is overwritten every time.
    setenv("KORVALIN_SFXDRIVE", (kWin32 + "/sfxdrive.exe").c_str(), 0);
    // The dummy copies this file to DEST\SETUP.EXE, as an archive with a setup would.
    std::string setup = "Z:" + fs::canonical(kWin32 + "/setuprec.exe").string();
    // Wine shows the Unix root as drive Z:, so /a/b becomes Z:\a\b. The path has to be absolute
    // for that, which fs::canonical ensures.
    for (char& c : setup)
      if (c == '/') c = '\\';
    setenv("SFXDUMMY_SETUP", setup.c_str(), 1);
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failed mkdtemp, when work is still empty and there is
    // nothing to remove.
    if (!work.empty()) fs::remove_all(work);
  }

  // Runs one scenario through the script and collects its standard output; error output is not
  // captured. Calls within one test overwrite run.scn but share the same root, so what one run
  // leaves on the drives is there for the next.
  Outcome Play(const std::string& scenario) {
    // The temporary stream is closed at the end of this statement, so the scenario is completely
    // on disk before the script starts.
    std::ofstream(work / "run.scn", std::ios::binary) << scenario;
    std::string command = "bash '" KORVALIN_SOURCE_DIR "/scripts/wine-run.sh' --scenario '" +
                          (work / "run.scn").string() + "' --root '" + (work / "root").string() + "' '" + kWin32 +
                          "/dummystub.exe'";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, ""};
    if (!pipe) return outcome;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.transcript.append(buffer, got);
    // Reached only after the pipe gave end of file, so the script is never left blocked on a full
    // pipe while this waits for it.
    int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  fs::path work;
};

TEST_F(WineDriver, PlaysTheDialogsAsTheUserAnswers) {
  struct Case {
    const char* scenario;
    const char* transcript;
  } cases[] = {
      {"dest escape\n",
       "dialog destination edit=\"C:\\Temp\\paket\"\n"
       "user escape\n"
       "exit 1\n"},
      {"dest set \"\"\ndest extract\nbox ok\ndest set \"D:\\Out\"\ndest extract\nbox yes\n",
       "dialog destination edit=\"C:\\Temp\\paket\"\n"
       "user set \"\"\n"
       "user extract\n"
       "box Fehler \"Der Pfad ist nicht korrekt.\" ok error -> ok\n"
       "user set \"D:\\Out\"\n"
       "user extract\n"
       "dialog progress\n"
       "box Ausführen \"Soll Setup jetzt gestartet werden?\" yesno question -> yes\n"
       "shell open \"D:\\Out\\SETUP.EXE\" dir \"D:\\Out\"\n"
       "exit 0\n"},
      // The dummy shows what the browser returned in a box of its own.
      {"mkdir \"D:\\Daten neu\"\ndest browse\nbrowse \"D:\\Daten neu\"\nbox ok\ndest cancel\n",
       "dialog destination edit=\"C:\\Temp\\paket\"\n"
       "user browse\n"
       "browse -> \"D:\\Daten neu\"\n"
       "box Gewählt \"D:\\Daten neu\" ok none -> ok\n"
       "user cancel\n"
       "exit 1\n"},
      {"dest browse\nbrowse cancel\ndest cancel\n",
       "dialog destination edit=\"C:\\Temp\\paket\"\n"
       "user browse\n"
       "browse -> cancel\n"
       "user cancel\n"
       "exit 1\n"},
      {"dest extract\nprogress cancel after 3 bytes\nbox yes\n",
       "dialog destination edit=\"C:\\Temp\\paket\"\n"
       "user extract\n"
       "dialog progress\n"
       "user progress-cancel\n"
       "box Warnung \"Wollen Sie wirklich abbrechen?\" yesno question -> yes\n"
       "exit 2\n"},
      {"program \"E:\\Über uns\\setup 1.exe\"\ncwd D:\\\ndest escape\n",
       "dialog destination edit=\"D:\\setup 1\"\n"
       "user escape\n"
       "exit 1\n"},
  };
  for (const Case& c : cases) {
    Outcome run = Play(c.scenario);
    // 0 means the scenario was played to its end, even where the transcript ends in "exit 1" or
    // "exit 2" from the dummy.
    EXPECT_EQ(run.status, 0) << c.scenario;
    EXPECT_EQ(run.transcript, c.transcript) << c.scenario;
  }
}

TEST_F(WineDriver, UnplayableScenariosEndWithStatusTwo) {
  // Only the last line is compared, as dialogs played before the error come first in the
  // transcript. In the code page case the euro sign has a place in 1252; the infinity sign is what
  // cannot be converted.
  struct Case {
    const char* scenario;
    const char* lastLine;
  } cases[] = {
      {"dest set \"\"\ndest extract\ndest cancel\n",
       "error: a message box \"Der Pfad ist nicht korrekt.\" waits for an answer, but the next action is "
       "`dest cancel` (line 3)"},
      {"dest set \"\"\ndest extract\nbox yes\n",
       "error: a message box \"Der Pfad ist nicht korrekt.\" waits for an answer, but the box has no such "
       "button: the next action is `box yes` (line 3)"},
      {"dest cancel\nbox yes\n", "error: the program ended with actions left over: `box yes` (line 2)"},
      {"", "error: the destination dialog waits for input, but no actions are left"},
      {"dest browse\nbrowse D:\\Fehlt\n",
       "error: the folder browser cannot select D:\\Fehlt, which must be an existing folder: `browse D:\\Fehlt` "
       "(line 2)"},
      {"box perhaps\n", "error: line 1: unknown or malformed directive `box`"},
      {"file D:\\a.txt \"\xE2\x82\xAC \xE2\x88\x9E\"\ndest escape\n",
       "error: text for D:\\a.txt has characters outside code page 1252"},
  };
  for (const Case& c : cases) {
    Outcome run = Play(c.scenario);
    EXPECT_EQ(run.status, 2) << c.scenario;
    std::string last = run.transcript;
    if (!last.empty()) last.pop_back();
    // With the final newline gone, rfind finds the one before the last line. In a transcript of
    // one line it finds none, and npos + 1 wraps to 0, which takes the whole text.
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, c.lastLine) << run.transcript;
  }
}

TEST_F(WineDriver, NativeOnlyScenariosAreLeftToTheStandIn) {
  // Each scenario would be playable without its first directive, so that directive alone must
  // bring status 77 and an empty transcript.
  for (const char* scenario : {"only native\ndest escape\n", "freespace 8 512 10 100\ndest escape\n"}) {
    Outcome run = Play(scenario);
    EXPECT_EQ(run.status, 77) << scenario;
    EXPECT_EQ(run.transcript, "") << scenario;
  }
}

TEST_F(WineDriver, SetupFilesAndTheDrivesLandUnderTheRoot) {
  // Put in place before the run, to show that files already on C: survive it.
  fs::create_directories(work / "root/c/Vorher");
  std::ofstream(work / "root/c/Vorher/alt.txt") << "alt";
  Outcome run = Play("file \"D:\\In\\Grüße.txt\" \"Grüße|\" attr 0x01\nmkdir D:\\Leer\\Tief\ndest escape\n");
  EXPECT_EQ(run.status, 0) << run.transcript;
  fs::path file = work / "root/d/In/Grüße.txt";
  // The scenario is UTF-8, the file written from it code page 1252: ü is FC and ß is DF. The
  // literal is split because the e would otherwise be read as a further hex digit.
  EXPECT_EQ(Slurp(file), "Gr\xFC\xDF" "e|");
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Attribute 0x01 is read-only, which shows on the Unix side as no write bit for anyone.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  EXPECT_TRUE(fs::is_directory(work / "root/d/Leer/Tief"));
  // C: is handed back as a plain folder with what the run left there.
  EXPECT_FALSE(fs::is_symlink(work / "root/c"));
  EXPECT_TRUE(fs::exists(work / "root/c/Temp/paket.exe"));
  EXPECT_EQ(Slurp(work / "root/c/Vorher/alt.txt"), "alt");
  EXPECT_FALSE(fs::exists(work / "root/c/windows"));
}

// A drive link that the reused prefix had before a run is there, unchanged, after it: the run
// links its own drive in its place meanwhile.
TEST_F(WineDriver, DriveLinksOfThePrefixSurviveARun) {
  ASSERT_EQ(Play("dest escape\n").status, 0);  // the prefix exists from here on
  const char* given = std::getenv("KORVALIN_WINEPREFIX");
  // An empty variable counts as unset. This has to name the prefix the script really uses, or the
  // link below would be planted where no run sees it.
  fs::path prefix = given && *given ? fs::path(given) : fs::path(KORVALIN_SOURCE_DIR "/build/wine-prefix");
  fs::path link = prefix / "dosdevices/q:";
  fs::create_directories(work / "mine");
  // Under the prefix's lock, as every run changes the links.
  auto locked = [&](const std::string& command) {
    // The command is wrapped in single quotes for sh -c, so the callers quote their paths with
    // double quotes.
    return std::system(("flock '" + prefix.string() + ".lock' sh -c '" + command + "'").c_str());
  };
  ASSERT_EQ(locked("ln -sfn \"" + (work / "mine").string() + "\" \"" + link.string() + "\""), 0);
  Outcome run = Play("mkdir Q:\\Tief\ndest escape\n");
  EXPECT_EQ(run.status, 0) << run.transcript;
  EXPECT_TRUE(fs::is_directory(work / "root/q/Tief"));
  // The folder must land under the run's root and not in the target of the link that was there
  // before.
  EXPECT_FALSE(fs::exists(work / "mine/Tief"));
  std::error_code error;
  EXPECT_EQ(fs::read_symlink(link, error), work / "mine");
  // The prefix stays after the test, but TearDown deletes the link's target, so the link has to go
  // too.
  locked("rm -f \"" + link.string() + "\"");
}

}  // namespace
