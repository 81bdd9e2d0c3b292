// The shell calls: the folder browser with its item lists and allocator, and ShellExecuteA.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "standin/host_internal.h"

namespace {

// The folder browser answers from the scenario and hands out an item list, a heap block holding
// the chosen path, which SHGetPathFromIDListA reads back and the allocator frees. The two sets
// hold the addresses of live blocks, so a pointer is looked up before it is read or freed.
// Reference count, live lists and started commands can be queried until ResetShell clears them.
struct ItemList {
  char path[MAX_PATH];
};

std::set<void*> itemLists;
std::set<void*> otherBlocks;
int references = 0;
std::vector<host::ShellRecord> executes;

// There is one static allocator, so Release only counts down and destroys nothing. The object
// stays usable at a count of zero.
struct ShellAllocator : IMalloc {
  HRESULT QueryInterface(const void*, void** object) override {
    *object = this;
    references++;
    return S_OK;
  }
  DWORD AddRef() override { return static_cast<DWORD>(++references); }
  DWORD Release() override { return static_cast<DWORD>(--references); }
  void* Alloc(SIZE_T size) override {
    // malloc(0) may return null, so an empty request gets one byte and an address of its own.
    void* block = std::malloc(size ? size : 1);
    otherBlocks.insert(block);
    return block;
  }
  void* Realloc(void* block, SIZE_T size) override {
    // The old address leaves the set before realloc can invalidate it. A null block works like
    // Alloc, and size 0 becomes 1 so that realloc does not free the block.
    otherBlocks.erase(block);
    void* moved = std::realloc(block, size ? size : 1);
    otherBlocks.insert(moved);
    return moved;
  }
  void Free(void* block) override {
    // The search stops at the set that held the block. A pointer in neither set is ignored, so
    // freeing a block twice in a row has no effect the second time.
    if (itemLists.erase(block) != 0 || otherBlocks.erase(block) != 0) std::free(block);
  }
  SIZE_T GetSize(void* block) override {
    // Sizes of blocks from Alloc are not kept, so they get -1 just like unknown pointers.
    return itemLists.count(block) != 0 ? sizeof(ItemList) : static_cast<SIZE_T>(-1);
  }
  int DidAlloc(void* block) override {
    return itemLists.count(block) != 0 || otherBlocks.count(block) != 0;
  }
  void HeapMinimize() override {}
};

ShellAllocator allocator;

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string Shown(const char* text) { return text != nullptr ? host::Quote(text) : "(null)"; }

}  // namespace

namespace host {

const std::vector<ShellRecord>& ShellExecutes() { return executes; }
int OutstandingItemLists() { return static_cast<int>(itemLists.size()); }
int ShellAllocatorReferences() { return references; }

}  // namespace host

namespace host::detail {

void ResetShell() {
  // Blocks the program still holds are freed before the sets forget them; pointers from before the
  // reset are dead afterwards.
  for (void* block : itemLists) std::free(block);
  for (void* block : otherBlocks) std::free(block);
  itemLists.clear();
  otherBlocks.clear();
  references = 0;
  executes.clear();
}

}  // namespace host::detail

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  host::detail::Called("SHBrowseForFolderA");
  std::string folder;
  if (!host::detail::AnswerBrowse(folder)) {
    host::Record("browse -> cancel");
    return nullptr;
  }
  std::string full;
  std::string hostPath = host::HostPath(folder);
  struct stat st;
  if (!host::detail::FullWindowsPath(folder, full) || hostPath.empty() ||
      stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || full.size() >= MAX_PATH) {
    host::ScenarioError("browse: " + host::Cp1252ToUtf8(folder) + " is no folder");
  }
  // The shell reports drive letters in upper case and folders without a trailing backslash.
  full[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
  // "C:\Temp\" becomes "C:\Temp", but a drive root of three characters keeps its backslash, since
  // "C:" alone would mean something else.
  if (full.size() > 3 && full.back() == '\\') full.pop_back();
  if (info->pszDisplayName != nullptr) {
    // "C:\" shows as the drive label with "(C:)", "C:\Temp\Neu" as "Neu". The escape E4 ends by
    // itself, because the following g is no hex digit.
    std::string name = full.size() == 3 ? "Lokaler Datentr\xE4ger (" + full.substr(0, 2) + ")"
                                        : full.substr(full.rfind('\\') + 1);
    std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    info->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  ItemList* list = static_cast<ItemList*>(std::calloc(1, sizeof(ItemList)));
  // Needs the length check above: at most 259 characters and the terminator fit into MAX_PATH
  // bytes.
  std::memcpy(list->path, full.c_str(), full.size() + 1);
  itemLists.insert(list);
  host::Record("browse -> " + host::Quote(full.c_str()));
  return reinterpret_cast<LPITEMIDLIST>(list);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  host::detail::Called("SHGetPathFromIDListA");
  void* block = const_cast<ITEMIDLIST*>(list);
  // The address is looked up before anything is read through it, so an unknown or freed list gives
  // FALSE and an empty path.
  if (itemLists.count(block) == 0) {
    if (path != nullptr) path[0] = '\0';
    return FALSE;
  }
  std::strcpy(path, static_cast<ItemList*>(block)->path);
  return TRUE;
}

HRESULT SHGetMalloc(IMalloc** result) {
  host::detail::Called("SHGetMalloc");
  references++;
  *result = &allocator;
  return S_OK;
}

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show) {
  host::detail::Called("ShellExecuteA");
  DWORD error;
  // A path of refused length ends the call before anything is recorded, so neither ShellExecutes
  // nor the transcript shows it.
  if ((file != nullptr && !host::detail::PathLengthAccepted(file, "ShellExecuteA", error)) ||
      (directory != nullptr && !host::detail::PathLengthAccepted(directory, "ShellExecuteA", error))) {
    host::detail::SetError(error);
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(2));  // SE_ERR_FNF: not started
  }
  // Text turns null into an empty string, so the four flags keep a null argument apart from an
  // empty one.
  executes.push_back(host::ShellRecord{owner, verb == nullptr, file == nullptr,
                                       parameters == nullptr, directory == nullptr, Text(verb),
                                       Text(file), Text(parameters), Text(directory), show});
  host::Record("shell " + (verb != nullptr ? host::Cp1252ToUtf8(verb) : std::string("(null)")) +
               " " + Shown(file) + " dir " + Shown(directory));
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));  // above 32: started
}
