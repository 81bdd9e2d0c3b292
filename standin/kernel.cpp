// Small kernel services: last error, module handle and name, fixed global memory, the
// ANSI case-insensitive compare and process exit.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "standin/host_internal.h"

namespace {

DWORD lastError = 0;
std::set<void*> globalBlocks;
int badFrees = 0;
std::function<void(unsigned)> exitHook;
std::function<DWORD()> tickSource;
DWORD ticks = 0;  // milliseconds since Reset: one per WriteFile

// A plausible image base; never dereferenced.
HMODULE const moduleHandle = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));

}  // namespace

namespace host::detail {

void SetError(DWORD code) { lastError = code; }

// Upper case in code page 1252: ASCII, the accented Latin-1 range and the few extra letters
// at 0x8A..0x9F.
unsigned char UpperAnsi(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

void ResetKernel() {
  lastError = 0;
  for (void* block : globalBlocks) std::free(block);
  globalBlocks.clear();
  badFrees = 0;
  exitHook = nullptr;
  tickSource = nullptr;
  ticks = 0;
}

void AdvanceClock() { ticks++; }

}  // namespace host::detail

namespace host {

int OutstandingGlobalBlocks() { return static_cast<int>(globalBlocks.size()); }
int BadGlobalFrees() { return badFrees; }
void SetExitHook(std::function<void(unsigned)> hook) { exitHook = std::move(hook); }
void SetTickSource(std::function<DWORD()> source) { tickSource = std::move(source); }

}  // namespace host

DWORD GetLastError(void) { return lastError; }

DWORD GetTickCount(void) {
  host::detail::Called("GetTickCount");
  if (tickSource) return tickSource();
  return 0xFFFFFFFFu - 60000u + ticks;
}
void SetLastError(DWORD code) { lastError = code; }

HMODULE GetModuleHandleA(LPCSTR name) {
  host::detail::Called("GetModuleHandleA");
  if (name != nullptr) {
    SetLastError(126);  // ERROR_MOD_NOT_FOUND: no other module is loaded here
    return nullptr;
  }
  return moduleHandle;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  host::detail::Called("GetModuleFileNameA");
  if (module != nullptr && module != moduleHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string path = host::detail::ModuleWindowsPath();
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // As since Windows Vista: a short buffer gets a truncated, terminated name and the
  // result is the buffer size.
  if (path.size() + 1 > size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  host::detail::Called("GlobalAlloc");
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                        : std::malloc(bytes ? bytes : 1);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  globalBlocks.insert(block);
  return block;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  host::detail::Called("GlobalFree");
  if (block == nullptr) return nullptr;
  if (globalBlocks.erase(block) == 0) {
    badFrees++;
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  std::free(block);
  return nullptr;
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  host::detail::Called("lstrcmpiA");
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; x++, y++) {
    int d = host::detail::UpperAnsi(*x) - host::detail::UpperAnsi(*y);
    if (d != 0) return d < 0 ? -1 : 1;
    if (*x == 0) return 0;
  }
}

void ExitProcess(UINT code) {
  host::detail::Called("ExitProcess");
  if (exitHook) exitHook(code);
  host::Record("exit " + std::to_string(code));
  std::string left = host::detail::StrictScript() ? host::detail::LeftOverActions() : "";
  if (!left.empty()) host::Record("error: " + left);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(left.empty() ? static_cast<int>(code) : 2);
}
