// floor.exe MANIFEST CONTENTS DEST: the least any extractor must do to leave the same tree on
// the disk. MANIFEST has one line per folder ("D NAME") and per file ("F SIZE NAME"), names
// relative and with backslashes, parents before their contents; CONTENTS is every file's
// bytes one after the other in the manifest's order. Nothing is decoded or checked: each
// folder is one CreateDirectoryA, each file a CreateFileA, its bytes in WriteFile calls of
// 32 KB and a CloseHandle. Exit status 0, or 1 when a call failed.
#include <windows.h>

namespace {

char manifest[4 << 20];
char chunk[32768];
char path[MAX_PATH * 2];

bool ReadAll(HANDLE file, char* to, DWORD size) {
  DWORD got = 0;
  while (size > 0) {
    if (!ReadFile(file, to, size, &got, nullptr) || got == 0) return false;
    to += got;
    size -= got;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE list = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (list == INVALID_HANDLE_VALUE) return 1;
  DWORD listSize = GetFileSize(list, nullptr);
  if (listSize >= sizeof manifest || !ReadAll(list, manifest, listSize)) return 1;
  CloseHandle(list);
  HANDLE contents = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (contents == INVALID_HANDLE_VALUE) return 1;
  lstrcpyA(path, argv[3]);
  int base = lstrlenA(path);
  path[base++] = '\\';
  CreateDirectoryA(argv[3], nullptr);

  for (char* line = manifest; line < manifest + listSize;) {
    char* end = line;
    while (end < manifest + listSize && *end != '\n') end++;
    *end = 0;
    char kind = line[0];
    char* name = line + 2;
    unsigned long long size = 0;
    if (kind == 'F') {
      while (*name >= '0' && *name <= '9') size = size * 10 + (unsigned)(*name++ - '0');
      name++;
    }
    if (base + lstrlenA(name) >= (int)sizeof path) return 1;
    lstrcpyA(path + base, name);
    if (kind == 'D') {
      if (!CreateDirectoryA(path, nullptr)) return 1;
    } else if (kind == 'F') {
      HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return 1;
      while (size > 0) {
        DWORD n = size < sizeof chunk ? (DWORD)size : (DWORD)sizeof chunk;
        DWORD written = 0;
        if (!ReadAll(contents, chunk, n) || !WriteFile(file, chunk, n, &written, nullptr) || written != n) return 1;
        size -= n;
      }
      CloseHandle(file);
    }
    line = end + 1;
  }
  CloseHandle(contents);
  return 0;
}
