// mksfx --test's verdict against a whole run of the extractor on the same bytes. --test
// promises the packager what the stub will do with the file, so on every input:
//   - "sound" (exit 0 of --test) ⇔ the whole run exits 0 with no message but the offer to
//     start SETUP.EXE (a replace question, too, is something --test should have said);
//   - the entries --test reports OK are exactly the files the run wrote, at the paths their
//     names give: the one --test shows must be the name the tools show (fuzz/zip_reader.h),
//     as it is what the packager reads.
// --test runs in a server of its own (fuzz/verdict_server.cpp, one child per check): its
// extractor session and the whole extractor define the same program-file calls, so no one
// program holds both. The server reads the file the run was given, C:\paket.exe's host copy.
// Entries are paired by their place in the directory when the reader accepts the archive
// and --test reports as many; else an OK name's path comes from the name itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "extract/scan/texts.h"
#include "fuzz/entry_paths.h"
#include "fuzz/invariant.h"
#include "fuzz/sandbox.h"
#include "fuzz/stand_in_run.h"
#include "fuzz/targets.h"
#include "fuzz/zip_reader.h"
#include "standin/host.h"

namespace fuzz {
namespace {

struct Verdict {
  int exitCode = -1;   // -1: the check crashed
  std::string report;  // everything --test printed
  struct Line {
    bool ok;
    std::string name;
  };
  std::vector<Line> entries;  // the entry lines, in the directory's order
};

// The server, started on first use; KORVALIN_FUZZ_VERDICT names another program.
class Server {
 public:
  Verdict Ask(const std::string& path) {
    if (to_ < 0) Start();
    std::string question = path + "\n";
    for (size_t sent = 0; sent < question.size();) {
      ssize_t n = write(to_, question.data() + sent, question.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Violated("the verdict server answers", "it takes no question: " + Ended());
      sent += (size_t)n;
    }
    Verdict verdict;
    std::string text;
    while (ReadLine(text)) {
      if (!text.empty() && text[0] == '\x01') {
        verdict.exitCode = text.compare(1, 5, "exit ") == 0 ? std::atoi(text.c_str() + 6) : -1;
        return verdict;
      }
      verdict.report += text + "\n";
      bool ok = text.compare(0, 8, "OK      ") == 0, failed = text.compare(0, 8, "FAILED  ") == 0;
      if (!ok && !failed) continue;
      std::string name = text.substr(8);
      // mksfx's own lines about the whole file, which a colon follows: an entry may be
      // named "(paths)txt".
      if (name.compare(0, 8, "(image):") == 0 || name.compare(0, 9, "(layout):") == 0 ||
          name.compare(0, 8, "(paths):") == 0) {
        continue;
      }
      verdict.entries.push_back({ok, name});
    }
    Violated("the verdict server answers", "it ended: " + Ended());
  }

 private:
  // The next line of the answer, without its line end; false when the server ended. Reads
  // the pipe itself: libFuzzer's timer signal interrupts a read now and then, which a FILE
  // reports as an error and the end of the stream.
  bool ReadLine(std::string& line) {
    for (;;) {
      size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      pending_.append(chunk, (size_t)n);
    }
  }

  // How a server that stopped answering ended.
  std::string Ended() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return "still running";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

  void Start() {
    const char* program = std::getenv("KORVALIN_FUZZ_VERDICT");
    if (!program) program = KORVALIN_VERDICT_SERVER;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Violated("the verdict server starts", "no pipe");
    pid_t child = fork();
    if (child < 0) Violated("the verdict server starts", "no fork");
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(program, program, (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    pid_ = child;
    to_ = in[1];
    from_ = out[0];
  }
  int to_ = -1;
  int from_ = -1;
  pid_t pid_ = -1;
  std::string pending_;  // read from the pipe, not yet a whole line
};

// A name as mksfx prints it on one line: control characters in caret notation, as unzip does.
std::string OnOneLine(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) out += '^';
    out += (char)(c < 0x20 || c == 0x7F ? c ^ 0x40 : c);
  }
  return out;
}

std::string Quoted(const std::string& path) { return path == NoPath ? "(no path)" : path; }

}  // namespace

int FuzzTestVerdict(const uint8_t* data, size_t size) {
  std::vector<uint8_t> program;
  RunEnded ended = RunAndCheck(data, size, program);
  std::string word;  // the first message that is not the SETUP.EXE offer
  for (const host::BoxRecord& record : host::MessageBoxes()) {
    // The space question weighs the declared sizes against this user's disk, which --test
    // cannot know; the run's user answered No, so nothing of the archive was tried.
    if (record.text == TEXT_NO_SPACE) return 0;
    if (record.text != TEXT_START_SETUP && word.empty()) word = host::Cp1252ToUtf8(record.text);
  }
  std::set<std::string> written;
  for (const auto& [path, found] : LeftInDestination()) {
    if (!found.folder) written.insert(path);
  }

  static Server server;
  Verdict verdict = server.Ask(ProcessSandbox().c + "/paket.exe");
  static const bool trace = std::getenv("KORVALIN_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "  mksfx --test (exit %d):\n%s", verdict.exitCode, verdict.report.c_str());
  FUZZ_REQUIRE(verdict.exitCode == 0 || verdict.exitCode == 1, "mksfx --test crashed:\n" + verdict.report);

  bool sound = verdict.exitCode == 0, clean = ended.code == 0 && word.empty();
  FUZZ_REQUIRE(!sound || clean, "mksfx --test says sound, but the run " +
                                    (word.empty() ? std::string("exits 1") : "says \"" + word + "\""));
  FUZZ_REQUIRE(sound || !clean, "the run exits 0 without a word, but mksfx --test says:\n" + verdict.report);

  Listing listing = ReadZipListing(program.data(), program.size());
  bool paired = listing.accepted && listing.entries.size() == verdict.entries.size();
  std::set<std::string> okPaths;
  for (size_t i = 0; i < verdict.entries.size(); i++) {
    const Verdict::Line& line = verdict.entries[i];
    if (paired) {
      const ListedEntry& entry = listing.entries[i];
      // A failed entry's line carries the reason behind its name; an OK line the name alone.
      FUZZ_REQUIRE(!line.ok || line.name == OnOneLine(entry.shownName),
                   "mksfx --test shows \"" + line.name + "\" where the tools show \"" + OnOneLine(entry.shownName) + "\"");
      if (line.ok && entry.IsFile()) okPaths.insert(PathOf(entry));
    } else if (line.ok && !line.name.empty() && line.name.back() != '/') {
      std::string ansi;
      okPaths.insert(Utf8ToCp1252(line.name, ansi) ? BuildPath(ansi, true) : NoPath);
    }
  }
  for (const std::string& path : okPaths) {
    FUZZ_REQUIRE(written.count(path), "mksfx --test reports " + Quoted(path) + " OK, but the run did not write it");
  }
  for (const std::string& path : written) {
    FUZZ_REQUIRE(okPaths.count(path), "the run wrote " + path + ", but mksfx --test does not report it OK");
  }
  return 0;
}

}  // namespace fuzz
