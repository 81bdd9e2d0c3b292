// Code page 850 names, the names Windows refuses or reserves, and its case folding.
#include "builder/entry_names.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "builder/cp850.h"
#include "builder/failure.h"

namespace entrynames {

std::string ToOem(const std::string& utf8Name, const std::string& shown) {
  std::string oem, missing;
  if (cp850::FromUtf8(utf8Name, oem, missing)) return oem;
  throw Failure(shown, OemProblem(utf8Name));
}

std::string OemProblem(const std::string& utf8Name) {
  std::string oem, missing;
  if (cp850::FromUtf8(utf8Name, oem, missing)) return "";
  // This has to come before the split below, which tells characters apart by their lead and
  // continuation bytes and so needs valid UTF-8.
  if (!cp850::IsUtf8(utf8Name)) return "the name is not UTF-8, so its characters are unknown";
  // Each character on its own, so that the message names all that need replacing.
  std::vector<std::string> lacking;
  for (size_t start = 0; start < utf8Name.size();) {
    // A character runs up to the next byte that is not 10xxxxxx: the euro sign is E2 82 AC, so
    // `end` moves from start + 1 to start + 3.
    size_t end = start + 1;
    while (end < utf8Name.size() && ((unsigned char)utf8Name[end] & 0xC0) == 0x80) end++;
    std::string character = utf8Name.substr(start, end - start);
    if (!cp850::FromUtf8(character, oem, missing) &&
        std::find(lacking.begin(), lacking.end(), character) == lacking.end()) {
      lacking.push_back(character);
    }
    start = end;
  }
  std::string listed;
  for (size_t i = 0; i < lacking.size(); i++) {
    // Three characters come out as "x", "y" and "z": a comma before the second, " and " before the
    // last.
    listed += (i == 0 ? "" : i + 1 == lacking.size() ? " and " : ", ") + ("\"" + lacking[i] + "\"");
  }
  return "the name holds " + listed + ", which code page 850 (the code page of names in the archive) cannot represent";
}

void RefuseNames(const std::vector<std::string>& problems, const std::string& renameOne,
                 const std::string& renameMany) {
  if (problems.size() == 1) throw Failure(problems[0] + "; " + renameOne);
  if (problems.empty()) return;
  std::string message = std::to_string(problems.size()) + " names cannot be stored in the archive; " + renameMany + ":";
  for (const std::string& line : problems) message += "\n  " + line;
  throw Failure(message);
}

// Bytes from 0x80 up stay as they are, so this works on UTF-8 and code page 850 text alike.
static char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// Expects the component in code page 850. "con .tar.gz" is cut at its first dot to "con ", loses
// the blank and is compared as "CON".
bool IsDevice(const std::string& component) {
  // Windows opens a device for these, whatever the extension and trailing blanks.
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = UpperAscii(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  // Only a stem of exactly four characters counts: "COM0" and "COM10" are ordinary names here.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
    unsigned char d = (unsigned char)stem[3];
    // Digits, and superscript one, two, three (as code page 850 stores them).
    return (d >= '1' && d <= '9') || d == 0xFB || d == 0xFD || d == 0xFC;
  }
  return false;
}

std::string WindowsProblem(const std::string& component) {
  if (component.empty()) return "an empty name";
  // Read as unsigned, since bytes from 0x80 up could otherwise turn negative and pass for control
  // characters.
  for (unsigned char c : component) {
    if (c < 0x20) return "the name holds a control character";
    switch (c) {
      case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '\\':
        return std::string("Windows does not allow \"") + (char)c + "\" in file names";
      default:
        break;
    }
  }
  // This also refuses "." and "..", so a caller that accepts either has to deal with it before
  // calling.
  char last = component.back();
  if (last == ' ' || last == '.') return "Windows drops a blank or dot at the end of a name";
  if (IsDevice(component)) return "Windows reserves this name for a device";
  return "";
}

// Puts '/' behind each part it keeps: "a/./b/" gives "a/" and "b/", joined "a/b/". Empty parts are
// kept, so "a//b" comes back unchanged.
std::string WithoutDotFolders(const std::string& name) {
  bool folder = !name.empty() && name.back() == '/';
  std::string body = folder ? name.substr(0, name.size() - 1) : name, kept;
  for (size_t start = 0;;) {
    size_t end = body.find('/', start);
    bool last = end == std::string::npos;
    std::string component = body.substr(start, last ? std::string::npos : end - start);
    if (component != "." || (last && !folder)) kept += component + "/";
    if (last) break;
    start = end + 1;
  }
  // There is always a '/' to take off: the last part of a file's name is kept even when it is "."
  // or empty.
  if (!folder) kept.pop_back();
  return kept;
}

std::string SameOnWindows(const std::string& oemName) { return SameOnWindowsUtf8(cp850::ToUtf8(oemName)); }

std::string SameOnWindowsUtf8(const std::string& utf8) {
  std::string folded;
  // Upper case for ASCII and the Latin-1 letters, which is where names in code page 850 live.
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = (unsigned char)utf8[i];
    if (c == 0xC3 && i + 1 < utf8.size()) {
      // Both cases share the lead byte C3 and differ by 0x20 in the second: C3 A9 (é) becomes C3
      // 89 (É). C3 BF (ÿ) stays, as its capital lies outside Latin-1.
      unsigned char next = (unsigned char)utf8[i + 1];
      // U+00E0 to U+00FE (but U+00F7, the division sign) fold to U+00C0 to U+00DE.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) next = (unsigned char)(next - 0x20);
      folded += (char)c;
      folded += (char)next;
      i++;
    } else {
      folded += UpperAscii((char)c);
    }
  }
  return folded;
}

std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Flipping bit 0x40 gives the caret letter: 0x0A becomes 0x4A, "J", and 0x7F becomes 0x3F,
      // "?".
      out += (char)(c ^ 0x40);
    } else {
      out += (char)c;
    }
  }
  return out;
}

}  // namespace entrynames
