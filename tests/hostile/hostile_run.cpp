// Forked runs of hostile programs, and the listing of what they left on drive D:.
#include "tests/hostile/hostile_run.h"

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "extract/scan/state.h"
#include "tests/support/fixture_kit.h"

namespace fs = std::filesystem;

namespace hostile {
namespace {

// Lists what lies below the folder, one line per entry. A missing folder gives an empty list, so a
// run that wrote nothing compares equal to an empty expected tree. Directory iteration has no
// fixed order, hence the sort at the end: expected trees must be given in byte order of the whole
// lines.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> lines;
  if (!fs::exists(folder)) return lines;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), folder).string();
    // For example, a three-byte file a/b.txt is listed as "a\b.txt 3 " and its CRC, a folder a as
    // "a\".
    std::replace(name.begin(), name.end(), '/', '\\');
    if (it->is_directory()) {
      lines.push_back(host::Cp1252ToUtf8(name) + "\\");
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", (unsigned)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size()));
    lines.push_back(host::Cp1252ToUtf8(name) + " " + std::to_string(bytes.size()) + " " + crc);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

namespace {
// Null until UseImage is called; from then on it takes precedence over the image read from disk.
const Bytes* imageInUse = nullptr;
}  // namespace

const Bytes& Image() {
  if (imageInUse) return *imageInUse;
  // Read once, on the first call that finds no image set. A file that cannot be opened and an
  // empty one both end as zero bytes and throw; the next call then tries again.
  static const Bytes image = [] {
    std::ifstream in(KORVALIN_TEST_IMAGE, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) throw std::runtime_error("no test image at " KORVALIN_TEST_IMAGE);
    return bytes;
  }();
  return image;
}

// The copy is never freed, so references that Image() handed out earlier stay valid after another
// call.
void UseImage(const Bytes& image) { imageInUse = new Bytes(image); }

Bytes Program(const std::vector<forged::Entry>& entries, const forged::Options& options) {
  return forged::Write(Image(), entries, options);
}

Bytes Behind(const Bytes& zip) {
  Bytes out = zip;
  // The offsets are moved while the archive still stands alone; the image goes in front
  // afterwards. With an image of 4096 bytes, an offset of 0 becomes 4096.
  if (!kit::Relocate(out, (uint32_t)Image().size())) throw std::runtime_error("no end record");
  out.insert(out.begin(), Image().begin(), Image().end());
  return out;
}

Outcome RunProgram(const Bytes& program, const std::vector<host::Action>& answers, bool countCalls,
                   const Bytes& past4GiB) {
  std::string root = (fs::temp_directory_path() / "korvalin-hostile-XXXXXX").string();
  // mkdtemp replaces the X's inside root itself, so the paths built from it below name the new
  // folder.
  if (!mkdtemp(root.data())) throw std::runtime_error("cannot create " + root);
  fs::create_directories(root + "/c");
  fs::create_directories(root + "/d");
  {
    std::ofstream file(root + "/c/paket.exe", std::ios::binary);
    file.write((const char*)program.data(), (std::streamsize)program.size());
    if (!past4GiB.empty()) {
      // The cast comes before the shift because 1 << 32 does not fit an int.
      file.seekp((std::streamoff)1 << 32);
      file.write((const char*)past4GiB.data(), (std::streamsize)past4GiB.size());
    }
  }

  host::ChildRun child = host::RunInChild([&] {
    host::Reset();
    host::MapDrive('C', root + "/c");
    host::MapDrive('D', root + "/d");
    host::SetModulePath("C:\\paket.exe");
    host::SetCurrentDirectory("C:\\");
    // 16 TB free: no archive here meets the space question by accident.
    host::SetFreeSpace(8, 512, 0xFFFFFFFFu, 0xFFFFFFFFu);
    std::vector<host::Action> actions = {host::DestSet("D:\\Ziel"), host::DestExtract()};
    actions.insert(actions.end(), answers.begin(), answers.end());
    host::Script(actions);
    host::SetStrictScript(true);
    if (countCalls) {
      // The hook ends the child itself, so it also writes the exit line and checks for unused
      // answers: a run ending with code 0 but answers pending yields status 2.
      host::SetExitHook([](unsigned code) {
        host::Record("calls write=" + std::to_string(host::CallCount(host::Call::Write)) +
                     " read=" + std::to_string(host::CallCount(host::Call::Read)));
        host::Record("exit " + std::to_string(code));
        if (!host::PendingActions().empty()) host::Record("error: answers left over");
        _exit(host::PendingActions().empty() ? (int)code : 2);
      });
    }
    state = ExtractorState{};
    RunExtractor();
  });

  // The tree has to be read before the folder is removed below.
  Outcome outcome{child.status, child.transcript, Listing(root + "/d/Ziel")};
  // The dialogs every run starts with are not repeated in each case's expectation.
  const std::vector<std::string> start = {"dialog destination edit=\"C:\\paket\"", "user set \"D:\\Ziel\"",
                                          "user extract", "dialog progress"};
  // A transcript that starts differently is kept whole, so the comparison fails with the
  // unexpected dialogs in view.
  if (outcome.transcript.size() >= start.size() &&
      std::equal(start.begin(), start.end(), outcome.transcript.begin())) {
    outcome.transcript.erase(outcome.transcript.begin(), outcome.transcript.begin() + (long)start.size());
  }
  // With an error code, remove_all reports a failed cleanup there instead of throwing away the
  // outcome.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return outcome;
}

host::Action Ok() { return host::BoxAnswer(IDOK); }
host::Action No() { return host::BoxAnswer(IDNO); }
host::Action Yes() { return host::BoxAnswer(IDYES); }
std::string FileLine(const std::string& name, const Bytes& content) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", (unsigned)crc32(0, content.data(), (uInt)content.size()));
  return name + " " + std::to_string(content.size()) + " " + crc;
}

// Takes one Ok() among the answers. Where a single entry is refused, StopLine with No() follows
// and the run goes on to the next entry.
std::string DamagedLine() { return "box Fehler \"Das Archiv ist beschädigt.\" ok error -> ok"; }
std::string StopLine() { return "box Warnung \"Soll das Entpacken ganz abgebrochen werden?\" yesno question -> no"; }

}  // namespace hostile
