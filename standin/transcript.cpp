// The transcript: what the user saw and did, one line per event, kept for tests and echoed
// to a stream for the scenario runner. Texts arrive in code page 1252 and leave as UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "standin/host_internal.h"
#include "lib/cp1252/cp1252.h"

namespace {

std::vector<std::string> lines;
std::FILE* echo = nullptr;

}  // namespace

namespace host {

std::vector<std::string>& Transcript() { return lines; }

void EchoTranscript(std::FILE* stream) { echo = stream; }

void Record(const std::string& line) {
  lines.push_back(line);
  if (echo != nullptr) {
    std::fputs(line.c_str(), echo);
    std::fputc('\n', echo);
    std::fflush(echo);
  }
}

std::string Cp1252ToUtf8(const std::string& text) { return cp1252::ToUtf8(text); }

std::string Utf8ToCp1252(const std::string& text) { return cp1252::FromUtf8(text); }

std::string Quote(const char* cp1252) {
  std::string text = Cp1252ToUtf8(cp1252 != nullptr ? cp1252 : "");
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return "\"" + text + "\"";
}

}  // namespace host

namespace host::detail {

void ResetTranscript() { lines.clear(); }

}  // namespace host::detail
