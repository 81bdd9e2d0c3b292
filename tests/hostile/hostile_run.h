// Runs a hostile program file on the stand-in in a forked child: the program at
// C:\paket.exe, a fresh drive D:, the user extracting into D:\Ziel and then answering the
// message boxes as scripted (strictly: every box needs its answer), free space ample.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standin/host.h"
#include "tests/support/forged_zip.h"

namespace hostile {

using Bytes = std::vector<uint8_t>;

// The stamped test image the archives follow, or the image given to UseImage (the real
// stub, for a program that runs under Wine too).
const Bytes& Image();
void UseImage(const Bytes& image);
// Image followed by the archive of these entries.
Bytes Program(const std::vector<forged::Entry>& entries, const forged::Options& options = {});

// A ZIP file made by another tool, behind the image: every offset moved by the image's
// length, as a packer that appends an existing archive does.
Bytes Behind(const Bytes& zip);

struct Outcome {
  int status;                           // the child's exit status (the exit code, 2 for a scenario error)
  std::vector<std::string> transcript;  // after the destination dialog and the progress dialog appeared
  std::vector<std::string> tree;        // drive D: below Ziel: "a\b.txt SIZE CRC" and "a\" for folders
};

// The answers, in order, to the message boxes after the destination dialog. With
// `countCalls` the child writes "calls write=N read=M" before its exit line.
// `past4GiB`, when given, is written at offset 2^32 of the program file, the gap left sparse.
Outcome RunProgram(const Bytes& program, const std::vector<host::Action>& answers, bool countCalls = false,
                   const Bytes& past4GiB = {});

// Shorthands for answers and for the lines they produce.
host::Action Ok();
host::Action No();
host::Action Yes();
// The tree's line of a file: "name SIZE CRC", the CRC in eight hex digits.
std::string FileLine(const std::string& name, const Bytes& content);
std::string DamagedLine();
std::string StopLine();

}  // namespace hostile
