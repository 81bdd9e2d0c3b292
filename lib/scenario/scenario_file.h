// Scenario files (docs/scenarios.md): the one grammar both runners read, the native one on the
// stand-in and the Wine driver. Standard C++ only, so that the host tree and the mingw tree
// compile the same file. Texts stay UTF-8 as written; each runner converts what it hands on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scn {

struct SetupStep {
  enum class Kind { Folder, File } kind = Kind::Folder;
  std::string path;            // as written (UTF-8)
  std::string content;         // File: the bytes as written (UTF-8)
  bool hasAttributes = false;  // File: `attr` given
  uint32_t attributes = 0;     // File: DOS attributes, at most 0xFFFF
  int line = 0;
};

// The calls a scenario can make fail, and their names in `fail CALL K`: the one list, which
// the stand-in counts and fails by (host::Call) and the fault matrix walks.
enum class FaultCall {
  Open,             // CreateFileA
  Read,             // ReadFile
  Write,            // WriteFile
  Seek,             // SetFilePointer
  Size,             // GetFileSize
  SetTime,          // SetFileTime
  SetAttributes,    // SetFileAttributesA (GetFileAttributesA never fails by injection)
  Close,            // CloseHandle
  CreateDirectory,  // CreateDirectoryA
  Delete,           // DeleteFileA
  FreeSpace,        // GetDiskFreeSpaceA
  FullPath,         // GetFullPathNameA
};
constexpr int kFaultCallCount = static_cast<int>(FaultCall::FullPath) + 1;
// Indexed by FaultCall.
inline constexpr const char* kFaultCalls[kFaultCallCount] = {
    "open", "read", "write", "seek", "size", "settime", "setattr", "close", "mkdir", "delete", "freespace", "fullpath",
};
// The kind named `name`; false for a name that is none.
bool FaultCallNamed(const std::string& name, FaultCall& call);

// `fail CALL K`: the K-th call (from 1) of kind CALL fails; CALL is one of kFaultCalls.
struct Fault {
  std::string call;
  uint32_t k = 0;
  int line = 0;
};

struct Action {
  enum class Kind {
    DestSet,      // text: the edit field's new text
    DestExtract,
    DestCancel,
    DestEscape,
    DestBrowse,   // always followed by BrowsePick or BrowseCancel
    BrowsePick,   // text: the folder picked
    BrowseCancel,
    BoxYes,
    BoxNo,
    BoxCancel,
    BoxOk,
    ProgressCancel,  // after: bytes the program writes first (native runner)
    ProgressEscape,
  };
  Kind kind = Kind::DestExtract;
  std::string text;
  int after = 0;
  int line = 0;  // where it stands in the file
};

struct Scenario {
  std::string program = "C:\\Temp\\paket.exe";
  std::string cwd;  // empty: the program's folder
  std::vector<SetupStep> setup;  // in file order
  bool onlyNative = false;       // also set by `freespace` and `fail`
  bool freeSpaceSet = false;
  bool freeSpaceFails = false;
  uint32_t freeSpace[4] = {0, 0, 0, 0};  // sectors per cluster, bytes per sector, free, total
  std::vector<Fault> faults;
  std::vector<Action> actions;
};

// Fills `scenario` from the file's text (a leading UTF-8 byte order mark is skipped). False on
// the first malformed line, with a message that starts "line N: ".
bool Parse(const std::string& text, Scenario& scenario, std::string& error);

// The action as its scenario line writes it (`box yes`, `dest set "D:\Out"`), for messages.
std::string Written(const Action& action);
// The same in back quotes with its line: "`box yes` (line 7)".
std::string Describe(const Action& action);

}  // namespace scn
