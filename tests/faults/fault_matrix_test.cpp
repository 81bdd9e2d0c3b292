// The fault matrix: the representative archive extracted once per fallible call, the k-th
// call of one kind failing, for every k the run makes. Each run must end with the message
// that belongs to the failing call (or none, where a failure is silent), the exit code
// that follows, no crash, no handle or block left, no partial file, and every file that
// was written completely still there and correct.
//
// Kinds: the twelve of the stand-in, a short write for every write, and a failed deletion:
// every write failed together with the deletion of the file it leaves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/faults/representative.h"

namespace fs = std::filesystem;

namespace faults {
namespace {

const char* const damaged = "Das Archiv ist beschädigt.";
const char* const writeFailed = "Die Datei kann nicht geschrieben werden.";
const char* const noFolder = "Das Verzeichnis kann nicht erzeugt werden.";
const char* const badPath = "Der Pfad ist nicht korrekt.";
const char* const noArchive = "ZIP-Archiv nicht gefunden.";

struct Kind {
  host::Call call;
  enum { Fail, Short, FailWithDelete } how;
  std::vector<std::string> messages;  // the error a failure of this kind may show
  bool mayBeSilent;                   // a failure the walk ignores, or an output file not created
  // The call's name in scenarios; a short write has none there.
  std::string name() const { return how == Short ? "shortwrite" : scn::kFaultCalls[static_cast<int>(call)]; }
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      // The program file that cannot be opened is reported; an output file is not.
      {host::Call::Open, Kind::Fail, {noArchive}, true},
      {host::Call::Read, Kind::Fail, {damaged}, false},
      {host::Call::Write, Kind::Fail, {writeFailed}, false},
      {host::Call::Seek, Kind::Fail, {damaged}, false},
      {host::Call::Size, Kind::Fail, {damaged}, false},
      {host::Call::SetTime, Kind::Fail, {writeFailed}, false},
      {host::Call::SetAttributes, Kind::Fail, {writeFailed}, true},
      {host::Call::Close, Kind::Fail, {writeFailed}, true},
      {host::Call::CreateDirectory, Kind::Fail, {noFolder}, false},
      {host::Call::Delete, Kind::FailWithDelete, {writeFailed}, false},
      {host::Call::FreeSpace, Kind::Fail, {}, true},
      {host::Call::FullPath, Kind::Fail, {badPath}, false},
      {host::Call::Write, Kind::Short, {writeFailed}, false},
  };
  return kinds;
}

std::string CountsLine() {
  std::string line = "counts";
  for (int i = 0; i < scn::kFaultCallCount; i++)
    line += " " + std::string(scn::kFaultCalls[i]) + "=" + std::to_string(host::CallCount(static_cast<host::Call>(i)));
  return line;
}

struct Outcome {
  int status = -1;
  std::vector<std::string> transcript;  // without the counts and leftovers lines
  std::map<std::string, int> counts;
  std::string leftovers;
  std::map<std::string, Bytes> files;   // below D:\Ziel
};

enum class Answers { None, YesToReplace, Probe };

// One run in a child: fault = (kind, k), or none when kind is null.
Outcome Extract(const Kind* kind, int k, Answers answers) {
  std::string root = (fs::temp_directory_path() / "korvalin-faults-XXXXXX").string();
  if (!mkdtemp(root.data())) throw std::runtime_error("cannot create " + root);
  fs::create_directories(root + "/c");
  fs::create_directories(root + "/d");
  static const Bytes program = RepresentativeProgram();
  std::ofstream(root + "/c/paket.exe", std::ios::binary)
      .write((const char*)program.data(), (std::streamsize)program.size());

  host::ChildRun child = host::RunInChild([&] {
    host::Reset();
    host::MapDrive('C', root + "/c");
    host::MapDrive('D', root + "/d");
    host::SetModulePath("C:\\paket.exe");
    host::SetCurrentDirectory("C:\\");
    host::SetFreeSpace(8, 512, 1u << 30, 1u << 30);
    host::PutFile("D:\\Ziel\\alt.txt", std::string(OldContent().begin(), OldContent().end()));
    std::vector<host::Action> actions = {host::DestSet("D:\\Ziel"), host::DestExtract()};
    if (answers == Answers::YesToReplace) actions.push_back(host::BoxAnswer(IDYES));
    host::Script(actions);
    if (answers == Answers::Probe) {
      // Strict: the first message box finds no answer, and the counts at that moment are
      // those of the calls made before the replace question.
      host::SetStrictScript(true);
      host::SetScenarioErrorHook([](const std::string&) {
        host::Record(CountsLine());
        _exit(3);
      });
    }
    if (kind && kind->how == Kind::Short) host::ShortWrite(k, 1);
    if (kind && kind->how == Kind::Fail) host::FailCall(kind->call, k);
    if (kind && kind->how == Kind::FailWithDelete) {
      host::FailCall(host::Call::Write, k);
      host::FailCall(host::Call::Delete, 1);
    }
    host::SetExitHook([](unsigned code) {
      host::Record(CountsLine());
      host::Record("left handles=" + std::to_string(host::OpenHandleCount()) +
                   " blocks=" + std::to_string(host::OutstandingGlobalBlocks()));
      host::Record("exit " + std::to_string(code));
      _exit((int)code);
    });
    state = ExtractorState{};
    RunExtractor();
  });

  Outcome run;
  run.status = child.status;
  for (const std::string& line : child.transcript) {
    if (line.rfind("counts ", 0) == 0) {
      std::istringstream in(line.substr(7));
      std::string pair;
      while (in >> pair) run.counts[pair.substr(0, pair.find('='))] = std::stoi(pair.substr(pair.find('=') + 1));
    } else if (line.rfind("left ", 0) == 0) {
      run.leftovers = line;
    } else {
      run.transcript.push_back(line);
    }
  }
  fs::path destination = root + "/d/Ziel";
  if (fs::exists(destination)) {
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
      if (!entry.is_regular_file()) continue;
      std::string name = fs::relative(entry.path(), destination).string();
      for (char& c : name) c = c == '/' ? '\\' : c;
      std::ifstream in(entry.path(), std::ios::binary);
      run.files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return run;
}

const Outcome& Clean() {
  static const Outcome clean = Extract(nullptr, 0, Answers::YesToReplace);
  return clean;
}

// Calls of each kind made before the replace question, the first message box.
const std::map<std::string, int>& BeforeReplace() {
  static const std::map<std::string, int> before = Extract(nullptr, 0, Answers::Probe).counts;
  return before;
}

bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

std::string BoxText(const std::string& line) {
  size_t open = line.find('"');
  size_t close = line.find("\" ", open + 1);
  return line.substr(open + 1, close - open - 1);
}

// The transcript reduced to what a single fault cannot change: without the failure's own
// two lines, the answer to the replace question, the setup question and the exit.
std::vector<std::string> Skeleton(const std::vector<std::string>& transcript) {
  std::vector<std::string> out;
  for (const std::string& line : transcript) {
    if (Starts(line, "box Fehler") || Starts(line, "box Warnung \"Soll das Entpacken") ||
        Starts(line, "box Ausführen") || Starts(line, "exit ")) {
      continue;
    }
    if (Starts(line, "box Warnung \"Soll die Datei")) {
      out.push_back(line.substr(0, line.rfind(" -> ")));
      continue;
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Problems(const Kind& kind, const Outcome& run) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(what); };
  const Outcome& clean = Clean();

  if (run.status != 0 && run.status != 1) problem("ended with status " + std::to_string(run.status));
  if (run.transcript.empty() || run.transcript.back() != "exit " + std::to_string(run.status)) {
    problem("no exit line of its own");
  }
  if (run.leftovers != "left handles=0 blocks=0") problem("resources: " + run.leftovers);

  std::vector<std::string> errors;
  int stops = 0, setups = 0, errorAt = -1, stopAt = -1;
  for (int i = 0; i < (int)run.transcript.size(); i++) {
    const std::string& line = run.transcript[i];
    if (Starts(line, "error:")) problem(line);
    if (Starts(line, "box Fehler")) {
      errors.push_back(BoxText(line));
      errorAt = i;
    }
    if (Starts(line, "box Warnung \"Soll das Entpacken")) {
      stops++;
      stopAt = i;
    }
    if (Starts(line, "box Ausführen")) setups++;
  }
  if (errors.size() > 1 || stops > 1) problem("more than one failure for one fault");
  for (const std::string& text : errors) {
    bool allowed = false;
    for (const std::string& m : kind.messages) allowed = allowed || text == m;
    if (!allowed) problem("message \"" + text + "\" for a failed " + kind.name());
  }
  bool silent = errors.empty() && stops == 0;
  if (stops == 1 && errors.size() == 1 && errorAt + 1 != stopAt) problem("the stop question does not follow the error");
  if (stops == 1 && errors.empty() && kind.call != host::Call::Open) problem("an entry failed without a message");
  if (stops == 1 && run.status != 0) problem("stopped though the user went on");
  if (stops == 0 && !errors.empty() && run.status != 1) problem("an error that ends the walk with exit 0");
  if (silent && !kind.mayBeSilent) problem("no message for a failed " + kind.name());
  if (silent && run.status != 0) problem("a silent failure with exit " + std::to_string(run.status));

  // Files: each one complete and correct, nothing else.
  std::map<std::string, const Bytes*> expected;
  for (const ExpectedFile& f : ExpectedFiles()) expected[f.path] = &f.content;
  for (const auto& [path, content] : run.files) {
    auto it = expected.find(path);
    bool partialAllowed = kind.how == Kind::FailWithDelete;
    if (it == expected.end()) {
      problem("an unexpected file " + path);
    } else if (content != *it->second && !(path == "alt.txt" && content == OldContent())) {
      if (!partialAllowed) problem("a partial or wrong file " + path + " (" + std::to_string(content.size()) + " bytes)");
    }
  }
  std::vector<int> missing;
  const auto& files = ExpectedFiles();
  for (int i = 0; i < (int)files.size(); i++) {
    auto it = run.files.find(files[i].path);
    bool complete = it != run.files.end() && it->second == files[i].content;
    if (!complete) missing.push_back(i);
  }
  bool oldKept = run.files.count("alt.txt") && run.files.at("alt.txt") == OldContent();
  if (stops == 1 && missing.size() > 1) problem(std::to_string(missing.size()) + " files missing after one failed entry");
  if (silent && !missing.empty()) {
    bool keptOld = missing.size() == 1 && missing[0] == 0 && oldKept;
    if (!keptOld) problem(std::to_string(missing.size()) + " files missing after a silent fault");
  }
  if (run.status == 1 && !missing.empty()) {
    for (size_t j = 1; j < missing.size(); j++) {
      if (missing[j] != missing[j - 1] + 1 || missing.back() != (int)files.size() - 1) {
        problem("a walk that ended early left a gap");
        break;
      }
    }
  }
  bool setupThere = run.files.count("SETUP.EXE") && run.files.at("SETUP.EXE") == files.back().content;
  if ((setups == 1) != (run.status == 0 && setupThere && !silent) && !(silent && setups == 1 && setupThere)) {
    problem("setup question " + std::string(setups ? "asked" : "not asked"));
  }

  // Apart from the failure itself, the run is the clean one, or its beginning. An entry
  // that failed before its replace question did not ask it.
  std::vector<std::string> got = Skeleton(run.transcript), want = Skeleton(clean.transcript);
  auto without = [](std::vector<std::string> lines, const std::string& prefix) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return Starts(l, prefix); }),
                lines.end());
    return lines;
  };
  std::vector<std::string> unasked = without(want, "box Warnung \"Soll die Datei");
  bool isPrefix = got.size() <= want.size() && std::equal(got.begin(), got.end(), want.begin());
  if (kind.call == host::Call::FullPath && !errors.empty()) {
    // The destination dialog refused the path and the user (out of answers) cancelled.
    std::vector<std::string> start(want.begin(), want.begin() + 3);
    start.push_back("user cancel");
    if (got != start) problem("not the destination dialog's refusal");
  } else if (run.status == 1) {
    if (!isPrefix) problem("the transcript differs from the clean run's beyond the failure");
  } else if (got != want && !(got == unasked && oldKept)) {
    problem("a run that went on differs from the clean run beyond the failure");
  }
  return problems;
}

class FaultMatrix : public ::testing::TestWithParam<Kind> {};

TEST_P(FaultMatrix, EveryCallFails) {
  const Kind& kind = GetParam();
  const Outcome& clean = Clean();
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean.files.size(), ExpectedFiles().size());
  for (const ExpectedFile& f : ExpectedFiles()) ASSERT_EQ(clean.files.at(f.path), f.content) << f.path;
  const std::string counted = kind.how == Kind::Fail ? kind.name() : "write";
  int calls = clean.counts.at(counted);
  ASSERT_GT(calls, 0) << "the run makes no " << counted << " call";
  int before = BeforeReplace().at(counted);
  for (int k = 1; k <= calls; k++) {
    Outcome run = Extract(&kind, k, k > before ? Answers::YesToReplace : Answers::None);
    for (const std::string& p : Problems(kind, run)) {
      std::string lines;
      for (const std::string& l : run.transcript) lines += "\n    " + l;
      ADD_FAILURE() << kind.name() << " " << k << " of " << calls << ": " << p << lines;
    }
  }
  std::printf("fault matrix: %s, %d runs\n", kind.name().c_str(), calls);
  RecordProperty("runs", calls);
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name(); }

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name(); }

INSTANTIATE_TEST_SUITE_P(Kinds, FaultMatrix, ::testing::ValuesIn(Kinds()), KindName);

}  // namespace
}  // namespace faults
