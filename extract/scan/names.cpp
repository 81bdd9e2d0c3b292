// Entry names to paths that stay below the destination folder.
#include "extract/scan/names.h"

#include "extract/scan/state.h"

int IsNameChar(unsigned char byte) {
  if (byte < 0x20) return 0;
  switch (byte) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return 0;
    default:
      return 1;
  }
}

static int UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The device names Windows opens instead of a file, whatever extension follows them: an
// entry must never write into a printer port or wait on the console.
static int IsDeviceName(const char* name, int length) {
  int stem = 0;
  while (stem < length && name[stem] != '.') stem++;
  // Windows also ignores trailing spaces before the extension ("nul .txt").
  while (stem > 0 && name[stem - 1] == ' ') stem--;
  static const char* const plain[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (const char* device : plain) {
    int i = 0;
    while (i < stem && device[i] && UpperAscii((unsigned char)name[i]) == device[i]) i++;
    if (i == stem && !device[i]) return 1;
  }
  if (stem == 4) {
    int a = UpperAscii((unsigned char)name[0]), b = UpperAscii((unsigned char)name[1]);
    int c = UpperAscii((unsigned char)name[2]);
    unsigned char d = (unsigned char)name[3];
    int port = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
    // Digits 1 to 9 and the superscripts one, two and three of code page 1252.
    if (port && ((d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3)) return 1;
  }
  return 0;
}

int CleanAnsiName(char* name, int length) {
  for (int i = 0; i < length; i++) {
    if (!IsNameChar((unsigned char)name[i])) name[i] = '_';
  }
  int end = length;
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '.')) end--;
  if (end == 0) {
    CopyBytes(name, "NONAME", 6);
    return 6;
  }
  if (IsDeviceName(name, end)) {
    for (int i = end; i > 0; i--) name[i] = name[i - 1];
    name[0] = '_';
    end++;
  }
  return end;
}

char* BuildEntryPath(const char* name, int length, int isAnsi) {
  int folder = length > 0 && name[length - 1] == '/';
  length -= folder;
  // Each component gets room for "NONAME" or for its device prefix, one byte per separator.
  int size = state.destPathLength + 1;
  int start = 0;
  for (int i = 0; i <= length; i++) {
    if (i == length || name[i] == '/') {
      size += MaxInt(6, i - start + 1) + 1;
      start = i + 1;
    }
  }
  char* path = AllocBlock(size);
  if (!path) return nullptr;
  CopyBytes(path, state.destPath, state.destPathLength);
  int n = state.destPathLength;
  start = 0;
  for (int i = 0; i <= length; i++) {
    if (i == length || name[i] == '/') {
      // A folder named "." is the folder it stands in, as every unpacker takes it (tar-made
      // archives name everything "./..."): it is left out. A file's own name never is.
      if (i - start != 1 || name[start] != '.' || (i == length && !folder)) {
        n += CleanComponent(name + start, i - start, path + n, isAnsi);
        path[n++] = '\\';
      }
      start = i + 1;
    }
  }
  // No backslash at the end, but for a drive root that the name left as it was ("./").
  if (n > 3) n--;
  path[n] = 0;
  return path;
}
