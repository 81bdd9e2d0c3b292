// The extractor program that goes in front of the archive: where mksfx finds it, the checks
// that it can carry an archive, and the version it carries in its Windows version resource
// (for mksfx --list, read from whatever program is in front of an archive).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class InputFile;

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

// The file version of the first version resource of the Windows program at the start of
// `image` ("0.1.0", with a fourth part only when it is not 0), or "" when `image` is no PE32
// program or carries none. Reads nothing outside `image`, whatever its headers claim.
std::string Version(const std::vector<uint8_t>& image);

// What --list shows for the `frontSize` bytes in front of the archive in `file`: the
// version, or "none".
std::string VersionInFront(const InputFile& file, uint64_t frontSize);

}  // namespace stub
