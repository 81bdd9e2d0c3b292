/*
 * Puts already encoded data into a ZIP file on disk and lets command-line archivers judge it.
 * Entry builds the header fields from the original bytes, Complaints writes the archive and has it
 * tested, and Run starts each tool through the shell, handing back its exit status and its
 * combined output.
 */
#include "tests/encoders/archive_oracles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace oracles {
namespace {

struct Outcome {
  int status;
  std::string output;
};

Outcome Run(const std::string& command) {
  // A status of -1 stands for a pipe that could not be opened or a tool that did not exit
  // normally, so neither passes for success.
  Outcome outcome{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) outcome.output.append(buffer, got);
  int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace

zipwriter::Entry Entry(const std::string& name, uint16_t method, uint16_t flags,
                       const std::vector<uint8_t>& original, std::vector<uint8_t> compressed) {
  zipwriter::Entry entry;
  entry.name = name;
  entry.method = method;
  entry.flags = flags;
  entry.versionNeeded = 10;
  entry.crc = zipwriter::Crc32(original.data(), original.size());
  entry.uncompressedSize = static_cast<uint32_t>(original.size());
  entry.data = std::move(compressed);
  return entry;
}

std::string Complaints(const std::vector<zipwriter::Entry>& entries) {
  char path[] = "/tmp/korvalin-encoders-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "no temporary file";
  close(fd);
  std::vector<uint8_t> archive = zipwriter::Write({}, entries);
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the tools open it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()),
             static_cast<std::streamsize>(archive.size()));

  std::string complaint;
  Outcome unzip = Run(std::string("unzip -tqq ") + path);
  if (unzip.status != 0) complaint = "unzip -t: " + unzip.output;
  Outcome sevenZip = Run(std::string("7z t -bd ") + path);
  if (complaint.empty() &&
      (sevenZip.status != 0 || sevenZip.output.find("Everything is Ok") == std::string::npos))
    complaint = "7z t: " + sevenZip.output;
  std::remove(path);
  return complaint;
}

}  // namespace oracles
