// The extractor program that goes in front of the archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace stub {

// Where mksfx looks when --stub is not given: the Win32 build's output beside its own build
// folder (../win32/sfxstub.exe), then where an installation keeps it (on Linux its data
// folder, ../share/korvalin-sfx/sfxstub.exe from bin/), then sfxstub.exe next to mksfx
// (mksfx.exe installed on Windows).
std::vector<std::string> DefaultCandidates();
// The first candidate that exists; throws Failure naming them all when none does.
std::string DefaultPath();

// Reads and checks a stub: a Windows program (MZ) that holds no local header or end record
// signature (the extractor would take it for the start of its archive) and is not signed
// (a signature belongs on the finished file). Throws Failure naming `path`.
std::vector<uint8_t> Load(const std::string& path);

// Offset of the first 50 4B 03 04 or 50 4B 05 06 in `bytes`, or -1.
int64_t FirstArchiveSignature(const std::vector<uint8_t>& bytes);

}  // namespace stub
