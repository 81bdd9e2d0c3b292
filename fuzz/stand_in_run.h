// One whole run of the extractor on the stand-in, as the whole-run targets play it: a
// stamped test image followed by the input, a user who extracts into a fresh D:\Ziel and
// answers every question with its negative answer (No to the stop question, so every entry
// is tried), free space for 64 MB. Then the checks every such run must pass.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

// The image every whole-run input follows; KORVALIN_FUZZ_IMAGE overrides the built one.
const std::vector<uint8_t>& Image();

// What ExitProcess hands back instead of ending the process.
struct RunEnded {
  unsigned code;
  int openHandles;
  int outstandingBlocks;
};

// Runs the program (image and input) from C:\paket.exe.
RunEnded RunProgram(const std::vector<uint8_t>& program);

// Exit code 0 or 1, every handle and block given back, no program started, only messages
// the extractor has; with KORVALIN_FUZZ_TRACE set, the transcript and the files on stderr.
void CheckRunEnded(const RunEnded& ended);

// A signed file as a signing tool leaves it: when the bytes behind the image hold, at an
// 8-aligned offset of the file, a certificate table header (WIN_CERTIFICATE: its length
// the rest of the file, revision 2.0, type PKCS#7), the image's certificate-table entry
// names that table and its checksum field the file's PE checksum. The stub checks only
// these fields of a signature, so inputs reach its signed path with no real signature.
void SignAsASignerWould(std::vector<uint8_t>& program, size_t imageSize);

// What every whole-run target does first: the input behind the image (into `program`),
// signed when it ends in a certificate table (SignAsASignerWould), run from C:\paket.exe,
// and the checks of CheckRunEnded on how it ended.
RunEnded RunAndCheck(const uint8_t* data, size_t size, std::vector<uint8_t>& program);

// The destination's host folder (D:\Ziel).
std::string DestinationFolder();

// A folder or a file that a run left below the destination.
struct Found {
  bool folder;
  uint64_t size;  // files: size and CRC-32
  uint32_t crc;
};
// What the run left below the destination, by host path relative to it ("a/b.txt"),
// after checking that it left nothing anywhere else and no link.
std::map<std::string, Found> LeftInDestination();

}  // namespace fuzz
