// BuildEntryPath on fuzzed names: the path is the destination followed by one clean
// component per stored component, none of which Windows would read as anything but a plain
// name below the destination (no "..", no device, no stream, no drive, nothing it trims).
#include <cstring>
#include <string>
#include <vector>

#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "fuzz/invariant.h"
#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "standin/host.h"

namespace fuzz {
namespace {

const char* const Destinations[] = {
    "C:\\Ziel\\",
    "D:\\",
    "C:\\Programme\\Korvalin Paket\\",
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (Upper(a[i]) != b[i]) return false;
  }
  return true;
}

// Windows opens a device for these stems, whatever extension follows (blanks before the
// dot are ignored); the digit may be a code page 1252 superscript.
bool Reserved(const std::string& component) {
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"}) {
    if (SameName(stem, device)) return true;
  }
  if (stem.size() != 4) return false;
  std::string port = stem.substr(0, 3);
  unsigned char digit = (unsigned char)stem[3];
  bool isDigit = (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  return isDigit && (SameName(port, "COM") || SameName(port, "LPT"));
}

bool Refused(unsigned char c) { return c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr; }

void CheckComponent(const std::string& c, const std::string& path) {
  FUZZ_REQUIRE(!c.empty(), "an empty component in " + path);
  for (unsigned char b : c) FUZZ_REQUIRE(!Refused(b), "a character Windows refuses in " + path);
  FUZZ_REQUIRE(c.back() != ' ' && c.back() != '.', "a component Windows would trim in " + path);
  FUZZ_REQUIRE(!Reserved(c), "a device name in " + path);
}

}  // namespace

int FuzzEntryPath(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* destination = Destinations[(data[0] & 0x7F) % (sizeof Destinations / sizeof *Destinations)];
  std::vector<char> name(data + 1, data + size);
  if (name.size() > 65535) name.resize(65535);
  const int length = (int)name.size();

  const Sandbox& box = ProcessSandbox();
  host::Reset();
  host::MapDrive('C', box.c);
  host::MapDrive('D', box.d);
  host::SetOemCodePage(data[0] & 0x80 ? 437 : 850);
  state = ExtractorState{};
  state.destPathLength = (int)std::strlen(destination);
  std::memcpy(state.destPath, destination, (size_t)state.destPathLength + 1);

  char* built = BuildEntryPath(name.data(), length);
  FUZZ_REQUIRE(built != nullptr, "no path");
  const std::string path = built;
  FreeBlock(built);
  FUZZ_REQUIRE(host::OutstandingGlobalBlocks() == 0, "the path's block was not the only one");

  // The stored components: split at "/" after dropping one trailing "/".
  int kept = length > 0 && name[length - 1] == '/' ? length - 1 : length;
  size_t components = 1;
  uint64_t room = (uint64_t)state.destPathLength + 1;
  int start = 0;
  for (int i = 0; i <= kept; i++) {
    if (i == kept || name[i] == '/') {
      room += (uint64_t)(i - start > 6 ? i - start : 6) + 2;  // a device prefix, a separator
      // A "." folder is left out, as every unpacker leaves it out; a file's own name stays.
      bool dot = i - start == 1 && name[start] == '.' && (i < kept || kept < length);
      if (i < kept || dot) components += dot ? 0 : 1;
      if (i == kept && dot) components--;
      start = i + 1;
    }
  }
  FUZZ_REQUIRE(path.size() + 1 <= room, "longer than its block: " + std::to_string(path.size()));
  if (components == 0) {
    FUZZ_REQUIRE(path == destination || path + "\\" == destination, "only \".\" folders, but not the destination: " + path);
    return 0;
  }
  FUZZ_REQUIRE(path.compare(0, (size_t)state.destPathLength, destination) == 0, "outside " + path);

  std::vector<std::string> parts;
  std::string rest = path.substr((size_t)state.destPathLength);
  size_t from = 0;
  for (size_t i = 0; i <= rest.size(); i++) {
    if (i == rest.size() || rest[i] == '\\') {
      parts.push_back(rest.substr(from, i - from));
      from = i + 1;
    }
  }
  FUZZ_REQUIRE(parts.size() == components, "components lost or made up: " + path);
  for (const std::string& part : parts) CheckComponent(part, path);

  // Windows' own reading of the path changes nothing and stays below the destination.
  std::vector<char> full(path.size() + 16);
  DWORD got = GetFullPathNameA(path.c_str(), (DWORD)full.size(), full.data(), nullptr);
  FUZZ_REQUIRE(got == path.size() && path == full.data(), "Windows reads it differently: " + path);
  std::string destinationFolder(destination, std::strlen(destination) - 1);
  std::string hostFolder = host::HostPath(destinationFolder.size() == 2 ? destination : destinationFolder);
  std::string hostPath = host::HostPath(path);
  FUZZ_REQUIRE(!hostPath.empty() && hostPath.compare(0, hostFolder.size(), hostFolder) == 0 &&
                   hostPath.size() > hostFolder.size(),
               "leaves the destination on the host: " + hostPath);
  return 0;
}

}  // namespace fuzz
