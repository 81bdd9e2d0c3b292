// Runs the installed archivers on a file and collects what they say.
#include "tests/builder/foreign_readers.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace foreign {

namespace {

// Several archive readers are asked about the same file through shell commands, and their exit
// status and words become one verdict. Run executes a command line and Quote makes an argument
// safe to place in it. Python's listing comes first, because the methods it reports decide whether
// unzip and 7z decode the entries or only list them. Complaints stops at the first reader that
// objects.
const char* const ListingScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if i.compress_type in (0, 8):
            z.read(i)
        # zipfile reads unflagged names as code page 437; ours are code page 850.
        name = i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode('cp850')
        print(name, i.compress_type, i.flag_bits, '%08x' % i.CRC, i.file_size)
)";

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::string Complaint(const char* tool, const Result& result) {
  return std::string(tool) + " (status " + std::to_string(result.status) + "):\n" + result.output;
}

}  // namespace

Result Run(const std::string& command) {
  Result result;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    result.status = -1;
    return result;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The output is read to its end before pclose waits, otherwise a talkative command could block
  // on a full pipe.
  int status = pclose(pipe);
  // A command killed by a signal gives -1; the shell's own 127 for an unknown command comes
  // through unchanged.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    // The shell expands nothing between single quotes, so only the quote itself needs care: it's
    // becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

Result PythonListing(const std::string& path) {
  // The encoding is set so that names print as UTF-8 whatever the locale.
  return Run("PYTHONIOENCODING=utf-8 python3 -c " + Quote(ListingScript) + " " + Quote(path));
}

std::vector<int> Methods(const std::string& path) {
  std::vector<int> methods;
  Result listing = PythonListing(path);
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Name first (it may hold blanks), then four fields.
    std::istringstream fields(line);
    std::vector<std::string> words;
    std::string word;
    while (fields >> word) words.push_back(word);
    // Counting from the end skips blanks in the name: "a b.txt 8 0 crc size" has six words, and
    // word 6 - 4 = 2 is the method 8. Shorter lines are passed over.
    if (words.size() >= 5) methods.push_back(std::stoi(words[words.size() - 4]));
  }
  return methods;
}

std::string Complaints(const std::string& path) {
  std::string file = Quote(path);
  Result python = PythonListing(path);
  if (python.status != 0) return Complaint("python zipfile", python);

  // One entry with another method is enough: with methods 0, 8 and 9 the whole archive is only
  // listed.
  bool decodable = true;
  for (int method : Methods(path)) {
    if (method != 0 && method != 1 && method != 6 && method != 8) decodable = false;
  }
  Result unzip = Run(std::string("unzip ") + (decodable ? "-t " : "-l ") + file);
  // Status 0 alone is not enough, a warning in the text counts as a complaint too.
  if (unzip.status != 0 || Contains(unzip.output, "warning")) {
    return Complaint("unzip", unzip);
  }
  // The type is given: a file with a program image in front is otherwise opened as that program.
  Result sevenZip = Run(std::string("7z ") + (decodable ? "t" : "l") + " -tzip " + file);
  if (sevenZip.status != 0 || Contains(sevenZip.output, "WARNING") ||
      Contains(sevenZip.output, "ERROR") || Contains(sevenZip.output, "Warnings")) {
    return Complaint("7z", sevenZip);
  }
  Result bsdtar = Run("bsdtar -tf " + file + " >/dev/null");
  if (bsdtar.status != 0 || !bsdtar.output.empty()) return Complaint("bsdtar", bsdtar);
  return "";
}

}  // namespace foreign
