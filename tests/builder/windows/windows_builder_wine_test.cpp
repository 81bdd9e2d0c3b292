// mksfx.exe, the Windows builder, run under Wine as a packager would run it: installed with
// sfxstub.exe beside it in a folder of its own, given Windows paths with umlauts and
// backslashes. What it writes must be the Linux builder's file byte for byte under
// SOURCE_DATE_EPOCH, its --list and --test must say what the Linux builder's say, and the
// real stub must extract its file under Wine as it was packed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/builder/windows/wine_paths.h"

namespace {

namespace fs = std::filesystem;
using foreign::Quote;

const char* const Epoch = "SOURCE_DATE_EPOCH=1700000000";

using winepaths::WindowsPath;
using winepaths::WithoutCarriageReturns;

// What a packager has: mksfx.exe and the stub in one folder, a tree to pack beside it.
class WindowsBuilder : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing = winepaths::WhyNoWindowsBuilder();
    if (!missing.empty()) GTEST_SKIP() << missing;
    program_ = folder_ / "Korvalin SFX";
    winepaths::InstallWindowsBuilder(program_);
    files_ = mksfxtest::MixedTree();
    files_.push_back({"Übersicht/Ärger/Öl und Soße.txt", scratch::Prose(9000, 11)});
    files_.push_back({"Übersicht/schreibgeschützt.txt", scratch::Bytes("nur zum Lesen\r\n")});
    files_.push_back({"Übersicht/leerer Ordner/", {}});
    mksfxtest::MakeTree(folder_ / "baum", files_);
    readOnly_ = folder_ / "baum/Übersicht/schreibgeschützt.txt";
    chmod(readOnly_.c_str(), 0444);
  }

  // mksfx.exe run under Wine in the scratch folder, standard output only unless `errors`.
  foreign::Result Windows(const std::string& arguments, const std::string& environment = Epoch, bool errors = true) {
    return foreign::Run("{ cd " + Quote(folder_.path()) + " && " + environment + " bash " + Quote(WINE_EXEC_PATH) +
                        " " + Quote(WindowsPath(program_ + "/mksfx.exe")) + " " + arguments + "; }" +
                        (errors ? "" : " 2>/dev/null"));
  }

  // The Linux mksfx, in the same folder, with the same stub.
  foreign::Result Linux(const std::string& arguments, const std::string& environment = Epoch, bool errors = true) {
    return foreign::Run("{ cd " + Quote(folder_.path()) + " && " + environment + " " + Quote(MKSFX_PATH) + " " +
                        arguments + "; }" + (errors ? "" : " 2>/dev/null"));
  }

  scratch::Folder folder_;
  std::string program_, readOnly_;
  std::vector<mksfxtest::File> files_;
};

TEST_F(WindowsBuilder, WritesTheLinuxBuildersBytes) {
  struct Case {
    const char* linux;    // arguments to the Linux mksfx
    const char* windows;  // the same as a Windows user types them (quoted for the shell)
  };
  const Case cases[] = {
      {"baum -o paket.exe", "baum -o paket.exe"},
      {"--level 12 baum/ -o paket.exe", "--level 12 'baum\\' -o paket.exe"},
      {"--zopfli baum -o paket.exe", "--zopfli baum -o paket.exe"},
      {"--method implode baum -o paket.exe", "--method implode baum -o paket.exe"},
      {"--method shrink baum -o paket.exe", "--method shrink baum -o paket.exe"},
      {"--method reduce3 baum -o paket.exe", "--method reduce3 baum -o paket.exe"},
      {"--method store -j 1 baum -o paket.exe", "--method store -j 1 baum -o paket.exe"},
      // An umlaut on the command line, a folder of its own name, an output without .exe.
      {"--keep-root baum/Übersicht -o ausgabe/Übersicht", "--keep-root 'baum\\Übersicht' -o 'ausgabe\\Übersicht'"},
      {"--exclude '*.bin' --exclude 'Übersicht/Ärger/' baum -o paket.exe",
       "--exclude '*.bin' --exclude 'Übersicht/Ärger/' baum -o paket.exe"},
  };
  fs::create_directories(folder_ / "ausgabe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    foreign::Result linux = Linux(std::string("-q --stub ") + Quote(STUB_PATH) + " " + c.linux);
    ASSERT_EQ(linux.status, 0) << linux.output;
    std::string made = fs::exists(folder_ / "paket.exe") ? "paket.exe" : "ausgabe/Übersicht.exe";
    std::vector<uint8_t> expected = scratch::ReadFile(folder_ / made);
    fs::remove(folder_ / made);
    // No --stub: mksfx.exe takes the one beside it.
    foreign::Result windows = Windows(std::string("-q ") + c.windows);
    ASSERT_EQ(windows.status, 0) << windows.output;
    EXPECT_EQ(windows.output, "");
    ASSERT_TRUE(fs::exists(folder_ / made));
    EXPECT_TRUE(scratch::ReadFile(folder_ / made) == expected) << "the Windows builder wrote other bytes";
    fs::remove(folder_ / made);
  }
}

TEST_F(WindowsBuilder, ListsAndTestsAsTheLinuxBuilderDoes) {
  ASSERT_EQ(Windows("baum -o paket.exe").status, 0);
  for (const char* command : {"--list paket.exe", "--test paket.exe", "--dry-run --exclude '*.bin' baum"}) {
    SCOPED_TRACE(command);
    foreign::Result linux = Linux(command), windows = Windows(command);
    EXPECT_EQ(windows.status, 0) << windows.output;
    EXPECT_EQ(WithoutCarriageReturns(windows.output), linux.output);
  }
  foreign::Result list = Windows("--list paket.exe");
  EXPECT_NE(list.output.find("-R--A  Übersicht/schreibgeschützt.txt"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("D----  Übersicht/leerer Ordner/"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("Self-check: passes"), std::string::npos) << list.output;

  // One byte changed inside the largest deflated file: the extractor's own code, run by
  // mksfx.exe, finds the fault and says it in the stub's words, as on Linux.
  std::vector<uint8_t> bytes = scratch::ReadFile(folder_ / "paket.exe");
  std::string marker = "daten/tief/innen/text.txt";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  at[(long)marker.size() + 200] ^= 0x55;
  scratch::WriteFile(folder_ / "kaputt.exe", bytes);
  foreign::Result linux = Linux("--test kaputt.exe"), windows = Windows("--test kaputt.exe");
  EXPECT_EQ(linux.status, 1);
  EXPECT_EQ(windows.status, 1);
  EXPECT_NE(linux.output.find("FAILED  daten/tief/innen/text.txt: "), std::string::npos) << linux.output;
  EXPECT_EQ(WithoutCarriageReturns(windows.output), linux.output);
}

TEST_F(WindowsBuilder, StubExtractsItsFileUnderWine) {
  foreign::Result pack = Windows("baum -o paket.exe", "TZ=CET-1");
  ASSERT_EQ(pack.status, 0) << pack.output;
  foreign::Result run = mksfxtest::ExtractUnderWine(folder_, folder_ / "paket.exe");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, mksfxtest::ExtractedUnderWine);
  std::string target = folder_ / "root/d/Ziel";
  for (const mksfxtest::File& file : files_) {
    SCOPED_TRACE(file.path);
    std::string original = folder_ / ("baum/" + file.path), extracted = target + "/" + file.path;
    if (file.path.back() == '/') {
      EXPECT_TRUE(fs::is_directory(extracted));
      continue;
    }
    ASSERT_TRUE(fs::exists(extracted));
    EXPECT_TRUE(scratch::ReadFile(extracted) == file.content);
    // DOS times have two-second steps; packer and Wine both run in UTC+1.
    struct stat before {}, after {};
    stat(original.c_str(), &before);
    stat(extracted.c_str(), &after);
    EXPECT_LE(before.st_mtime - after.st_mtime, 2);
    EXPECT_GE(before.st_mtime - after.st_mtime, 0);
  }
  struct stat readOnly {};
  ASSERT_EQ(stat((target + "/Übersicht/schreibgeschützt.txt").c_str(), &readOnly), 0);
  EXPECT_EQ(readOnly.st_mode & 0222, 0u) << "the read-only attribute was lost";
}

TEST_F(WindowsBuilder, StoresLocalTimesWithTheRuleOfTheirDate) {
  // Noon UTC in winter and in summer: 13:00 and 14:00 in Berlin, whatever the season now.
  struct Stamp {
    const char* name;
    time_t utc;
    const char* local;
  };
  const Stamp stamps[] = {{"winter.txt", 1673784000, "2023-01-15 13:00:00"},
                          {"sommer.txt", 1689422400, "2023-07-15 14:00:00"}};
  fs::create_directories(folder_ / "zeiten");
  for (const Stamp& stamp : stamps) {
    std::string path = folder_ / (std::string("zeiten/") + stamp.name);
    scratch::WriteFile(path, stamp.name);
    struct timeval times[2] = {{stamp.utc, 0}, {stamp.utc, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
  }
  const std::string berlin = "TZ=Europe/Berlin";
  ASSERT_EQ(Linux(std::string("-q --stub ") + Quote(STUB_PATH) + " zeiten -o linux.exe", berlin).status, 0);
  foreign::Result windows = Windows("-q zeiten -o windows.exe", berlin);
  ASSERT_EQ(windows.status, 0) << windows.output;
  EXPECT_TRUE(scratch::ReadFile(folder_ / "windows.exe") == scratch::ReadFile(folder_ / "linux.exe"));
  foreign::Result list = Windows("--list windows.exe", berlin);
  for (const Stamp& stamp : stamps) {
    EXPECT_NE(list.output.find(std::string(stamp.local) + "  "), std::string::npos) << stamp.name << "\n" << list.output;
  }
}

TEST_F(WindowsBuilder, WrapsAZipAsTheLinuxBuilderDoes) {
  // Python's zipfile writes UTF-8 names with the flag, deflated and stored entries.
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('Übung/', (2020, 5, 17, 10, 30, 0)), b'')\n"
      "    z.writestr(zipfile.ZipInfo('Übung/Größe.txt', (2020, 5, 17, 10, 30, 2)), b'Gr\\xc3\\xb6\\xc3\\x9fe ' * 400,"
      " zipfile.ZIP_DEFLATED)\n"
      "    z.writestr(zipfile.ZipInfo('roh.bin', (2030, 1, 1, 0, 0, 0)), bytes(range(256)) * 8)\n";
  scratch::WriteFile(folder_ / "make.py", script);
  ASSERT_EQ(foreign::Run("python3 " + Quote(folder_ / "make.py") + " " + Quote(folder_ / "freigabe.zip")).status, 0);
  foreign::Result linux = Linux(std::string("--stub ") + Quote(STUB_PATH) + " --from-zip freigabe.zip -o linux.exe");
  ASSERT_EQ(linux.status, 0) << linux.output;
  foreign::Result windows = Windows("--from-zip freigabe.zip -o windows.exe", Epoch, false);
  ASSERT_EQ(windows.status, 0) << windows.output;
  std::string said = linux.output;
  said.replace(0, said.find(':'), "windows.exe");
  EXPECT_EQ(WithoutCarriageReturns(windows.output), said);
  EXPECT_TRUE(scratch::ReadFile(folder_ / "windows.exe") == scratch::ReadFile(folder_ / "linux.exe"));
  foreign::Result test = Windows("--test windows.exe");
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("No errors: all 3 entries of windows.exe are sound."), std::string::npos) << test.output;
}

// Info-ZIP's zip with Zip64 records forced, one entry read from standard input: mksfx.exe
// writes what the Linux builder writes, and the real stub extracts it.
TEST_F(WindowsBuilder, WrapsAZip64ArchiveThatFitsForTheStub) {
  std::vector<uint8_t> content = scratch::Prose(40000, 9);
  scratch::WriteFile(folder_ / "liesmich.txt", content);
  ASSERT_EQ(foreign::Run("cd " + Quote(folder_.path()) + " && zip -q -fz z64.zip liesmich.txt && zip -q z64.zip - < liesmich.txt").status, 0);
  foreign::Result linux = Linux(std::string("-q --stub ") + Quote(STUB_PATH) + " --from-zip z64.zip -o linux.exe");
  ASSERT_EQ(linux.status, 0) << linux.output;
  foreign::Result windows = Windows("-q --from-zip z64.zip -o paket.exe");
  ASSERT_EQ(windows.status, 0) << windows.output;
  EXPECT_TRUE(scratch::ReadFile(folder_ / "paket.exe") == scratch::ReadFile(folder_ / "linux.exe"));
  foreign::Result run = mksfxtest::ExtractUnderWine(folder_, folder_ / "paket.exe");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, mksfxtest::ExtractedUnderWine);
  EXPECT_TRUE(scratch::ReadFile(folder_ / "root/d/Ziel/liesmich.txt") == content);
  EXPECT_TRUE(scratch::ReadFile(folder_ / "root/d/Ziel/-") == content);
}

TEST_F(WindowsBuilder, TakesPathsLongerThanWindowsAllowsAndSaysWhatIsWrong) {
  // 300 characters below the scratch folder, past the 260 of MAX_PATH.
  std::string deep = "lang";
  for (int i = 0; i < 10; i++) deep += "/Verzeichnis mit langem Namen " + std::to_string(i);
  fs::create_directories(folder_ / deep);
  scratch::WriteFile(folder_ / (deep + "/Datei am Ende.txt"), "tief unten\n");
  ASSERT_GT(WindowsPath(folder_ / deep).size(), 300u);
  ASSERT_EQ(Linux(std::string("-q --stub ") + Quote(STUB_PATH) + " " + Quote(deep) + " -o linux.exe").status, 0);
  foreign::Result windows = Windows("-q " + Quote(WindowsPath(folder_ / deep)) + " -o windows.exe");
  ASSERT_EQ(windows.status, 0) << windows.output;
  EXPECT_TRUE(scratch::ReadFile(folder_ / "windows.exe") == scratch::ReadFile(folder_ / "linux.exe"));
  // Entry names that long the extractor could write nowhere: both builders refuse them.
  for (const foreign::Result& refused : {Linux(std::string("--stub ") + Quote(STUB_PATH) + " lang -o linux.exe"),
                                          Windows(Quote(WindowsPath(folder_ / "lang")) + " -o windows.exe")}) {
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("Datei am Ende.txt: 327 characters below the destination, too long to extract even into C:\\A\\"),
              std::string::npos)
        << refused.output;
  }
  // A second run replaces the file in one step and leaves no temporary file.
  ASSERT_EQ(Windows("-q baum -o windows.exe").status, 0);
  ASSERT_EQ(Linux(std::string("-q --stub ") + Quote(STUB_PATH) + " baum -o linux.exe").status, 0);
  EXPECT_TRUE(scratch::ReadFile(folder_ / "windows.exe") == scratch::ReadFile(folder_ / "linux.exe"));
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }

  // Failures name the path as typed and end the run with status 1, usage errors with 2.
  foreign::Result missing = Windows("'fehlt\\nirgends' -o x.exe");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(WithoutCarriageReturns(missing.output).rfind("mksfx: fehlt\\nirgends: ", 0), 0u) << missing.output;
  foreign::Result usage = Windows("baum");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("mksfx: no output file: give it with -o OUT.exe"), std::string::npos) << usage.output;
  EXPECT_FALSE(fs::exists(folder_ / "x.exe"));
}

// Wine gives a program whose output is a terminal a console, which shows what the program
// writes to it on that terminal, in UTF-8.
TEST_F(WindowsBuilder, ConsoleShowsUmlautsAndTheProgressBar) {
  if (foreign::Run("command -v script").status != 0) GTEST_SKIP() << "no script(1) for a terminal";
  fs::create_directories(folder_ / "gross");
  scratch::WriteFile(folder_ / "gross/Größe.txt", scratch::Prose(800000, 6));
  auto inConsole = [&](const std::string& arguments) {
    std::string command = "wine " + Quote(WindowsPath(program_ + "/mksfx.exe")) + " " + arguments;
    std::string script = "source " + Quote(WINE_ENV_PATH) +
                         " && wine_env_start && wine_env_lock && wine_env_session && cd " + Quote(folder_.path()) +
                         " && script -qec " + Quote(command) + " /dev/null 9>&-";
    return foreign::Run("bash -c " + Quote(script) + " </dev/null");
  };
  ASSERT_EQ(Windows("-q baum -o paket.exe").status, 0);
  foreign::Result test = inConsole("--test paket.exe");
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("OK      Übersicht/schreibgeschützt.txt"), std::string::npos) << test.output;
  EXPECT_NE(test.output.find("OK      daten/Größe.txt"), std::string::npos) << test.output;
  // Seconds of zopfli: the bar shows (at 0 %: one file, too small for a sample of the
  // rate), and the summary follows it.
  foreign::Result pack = inConsole("--zopfli -j 1 gross -o gross.exe");
  EXPECT_EQ(pack.status, 0) << pack.output;
  EXPECT_NE(pack.output.find("% ["), std::string::npos) << pack.output;
  EXPECT_NE(pack.output.find("0.0 of 0.8 MB"), std::string::npos) << pack.output;
  EXPECT_NE(pack.output.find("gross.exe: 1 file, 0 folders, 800000 bytes packed into"), std::string::npos) << pack.output;
}

TEST_F(WindowsBuilder, CtrlCLeavesNoFileBehind) {
  // Slow enough to be interrupted: zopfli on one thread.
  fs::create_directories(folder_ / "gross");
  scratch::WriteFile(folder_ / "gross/text.txt", scratch::Prose(6000000, 5));
  scratch::WriteFile(folder_ / "paket.exe", "the old file\n");
  // Wine turns SIGINT into the console's Ctrl+C event.
  std::string script = "source " + Quote(WINE_ENV_PATH) +
                       " && wine_env_start && wine_env_lock && wine_env_session && cd " + Quote(folder_.path()) +
                       " && { wine " + Quote(WindowsPath(program_ + "/mksfx.exe")) +
                       " --zopfli -j 1 gross -o paket.exe 2>/dev/null 9>&- & pid=$!; } && "
                       "for i in $(seq 200); do ls .paket.exe.* >/dev/null 2>&1 && break; sleep 0.05; done && "
                       "sleep 0.5 && ls -A && kill -INT $pid; wait $pid; echo; ls -A";
  foreign::Result run = foreign::Run("bash -c " + Quote(script));
  std::string before = run.output.substr(0, run.output.find("\n\n") + 1);
  std::string after = run.output.substr(run.output.find("\n\n") + 2);
  EXPECT_NE(before.find(".paket.exe."), std::string::npos) << run.output;
  EXPECT_EQ(after.find(".paket.exe."), std::string::npos) << run.output;
  EXPECT_EQ(scratch::ReadFile(folder_ / "paket.exe"), scratch::Bytes("the old file\n"));
}

// Names the extractor would change are refused by mksfx.exe in the Linux builder's words,
// all at once, and so are paths too long for any destination.
TEST_F(WindowsBuilder, RefusesWhatTheLinuxBuilderRefuses) {
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for name in ['a:b', 'NUL.txt', 'ende.', '../evil.txt', '/abs.txt', 'C:/x.txt', 'sub\\\\back.txt', 'leer ',\n"
      "                 'Readme.txt', 'README.TXT', 'ok.txt', 'x' * 60 + '/' + 'y' * 200]:\n"
      "        z.writestr(name, 'x')\n";
  scratch::WriteFile(folder_ / "make.py", script);
  ASSERT_EQ(foreign::Run("python3 " + Quote(folder_ / "make.py") + " " + Quote(folder_ / "namen.zip")).status, 0);
  for (std::string command : {"--from-zip namen.zip -o namen.exe", "--test namen.zip"}) {
    SCOPED_TRACE(command);
    foreign::Result linux = Linux((command[2] == 'f' ? "--stub " + Quote(STUB_PATH) + " " : "") + command);
    foreign::Result windows = Windows(command);
    EXPECT_EQ(linux.status, 1) << linux.output;
    EXPECT_EQ(windows.status, 1) << windows.output;
    EXPECT_EQ(WithoutCarriageReturns(windows.output), linux.output);
  }
  std::string wrap = WithoutCarriageReturns(Windows("--from-zip namen.zip -o namen.exe").output);
  for (const char* said : {"9 names cannot be stored in the archive; rename them in namen.zip:\n",
                           "namen.zip: ../evil.txt: \"..\" would lead out of the destination folder; the extractor would "
                           "write it as \"NONAME\\evil.txt\"",
                           "namen.zip: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/yyyyy"}) {
    EXPECT_NE(wrap.find(said), std::string::npos) << wrap;
  }
  EXPECT_FALSE(fs::exists(folder_ / "namen.exe"));
}

// The room mksfx.exe prints is the extractor's own limit, to the character: its file
// extracts under Wine into a destination of exactly that length, and not into one longer.
TEST_F(WindowsBuilder, FileExtractsIntoTheRoomItPrintsAndNotOneCharacterMore) {
  struct Case {
    const char* title;
    std::string entry;  // the longest entry
    int room;
    std::string failure;  // what the user meets one character beyond
  };
  const Case cases[] = {
      // The file's path reaches 259 characters.
      {"file", "ordner/" + std::string(150, 'f') + ".txt", 98,
       "box Warnung \"Soll das Entpacken ganz abgebrochen werden?\" yesno question -> yes\n"},
      // The folder that holds the file reaches 247 characters.
      {"folder", std::string(200, 'o') + "/f.txt", 47,
       "box Fehler \"Das Verzeichnis kann nicht erzeugt werden.\" ok error -> ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string tree = std::string("raum-") + c.title, program = tree + ".exe";
    mksfxtest::MakeTree(folder_ / tree, {{c.entry, scratch::Bytes("am Rand\n")}, {"kurz.txt", scratch::Bytes("kurz\n")}});
    foreign::Result pack = Windows(tree + " -o " + program);
    ASSERT_EQ(pack.status, 0) << pack.output;
    std::string figure = "extracts into destinations of up to " + std::to_string(c.room) + " characters";
    foreign::Result test = Windows("--test " + program);
    ASSERT_NE(test.output.find("OK      (paths): " + figure), std::string::npos) << test.output;
    EXPECT_NE(Windows("--list " + program).output.find("Paths: " + figure), std::string::npos);
    for (int length : {c.room, c.room + 1}) {
      SCOPED_TRACE(length);
      // "D:\" and the folder; the extractor puts the final backslash behind it.
      std::string name(length - 4, 'z'), destination = "D:\\" + name;
      std::string root = folder_ / (tree + "-" + std::to_string(length));
      fs::create_directories(root);
      bool fits = length == c.room;
      std::string scenario = "dest set \"" + destination + "\"\ndest extract\n";
      if (!fits) scenario += c.failure.find("-> ok") != std::string::npos ? "box ok\nbox yes\n" : "box yes\n";
      scratch::WriteFile(root + ".scn", scenario);
      foreign::Result run = mksfxtest::PlayUnderWine(root + ".scn", folder_ / program, root, root + ".err");
      ASSERT_EQ(run.status, 0) << run.output << scratch::ReadFile(root + ".err").size();
      std::string head = "dialog destination edit=\"C:\\Temp\\paket\"\nuser set \"" + destination +
                         "\"\nuser extract\ndialog progress\n";
      std::vector<uint8_t> written;
      if (fs::exists(root + "/d/" + name + "/" + c.entry)) written = scratch::ReadFile(root + "/d/" + name + "/" + c.entry);
      if (fits) {
        EXPECT_EQ(run.output, head + "exit 0\n");
        EXPECT_EQ(written, scratch::Bytes("am Rand\n"));
        EXPECT_EQ(scratch::ReadFile(root + "/d/" + name + "/kurz.txt"), scratch::Bytes("kurz\n"));
      } else {
        EXPECT_EQ(run.output, head + c.failure + (c.failure.find("-> ok") != std::string::npos
                                                       ? "box Warnung \"Soll das Entpacken ganz abgebrochen werden?\" yesno question -> yes\n"
                                                       : "") +
                                  "exit 1\n");
        EXPECT_TRUE(written.empty());
      }
    }
  }
}

}  // namespace
