// Entry names to paths that stay below the destination folder.
#include "extract/names.h"

#include "extract/state.h"
#include "extract/texts.h"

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

// The folder the last file path was given, as its text: the next file of the same folder
// needs neither the climb nor its probes. Only a file path that succeeds sets it; every other
// call, and whoever may have changed the folders or the current directory meanwhile (see
// ForgetReachedFolder), drops it.
static char reachedFolder[FilePathLimit];
static int reachedLength = -1;

void ForgetReachedFolder() { reachedLength = -1; }

int EnsureDirectories(char* path, EnsureMode mode) {
  const int isFile = mode & EnsureFileFolders;
  const int probe = mode & ProbeFolder;
  int length = TextLength(path);
  // The deepest folder to provide: the path itself, or for a file everything before its name.
  int folderEnd = length;
  if (isFile) {
    while (folderEnd > 0 && path[folderEnd - 1] != '\\') folderEnd--;
    folderEnd = folderEnd > 0 ? folderEnd - 1 : 0;
    int same = 0;
    if (folderEnd == reachedLength && length < FilePathLimit) {
      while (same < folderEnd && path[same] == reachedFolder[same]) same++;
      if (same == folderEnd) return 1;
    }
  }
  reachedLength = -1;
  // No path too long for Windows' ANSI calls is handed to one: such a folder cannot be
  // entered, so it counts as one to create (and is refused below).
  if (!isFile && length < FilePathLimit && SetCurrentDirectoryA(path)) return 1;
  // Up: cut the path at its backslashes, deepest first, until a folder can be entered or
  // the chain would reach into a drive root (the probe may enter the root). A loop, not a
  // recursion: a name of thousands of components costs no stack, and every byte is looked
  // at a bounded number of times.
  int end = length, found = 0;
  for (;;) {
    int p = end - 1;
    while (p >= 0 && path[p] != '\\') p--;
    if (!(p > 2 || (p >= 0 && probe))) break;
    path[p] = 0;
    end = p;
    if (p < FilePathLimit && SetCurrentDirectoryA(path)) {
      found = 1;
      break;
    }
  }
  // Down: each level below the one found is created; the level where the climb stopped is
  // created too when it could not be entered. A probe creates nothing, and a file path's
  // last component is the file.
  int result = 1;
  int creates = !probe && (end < folderEnd || (!found && end == folderEnd));
  if (creates && folderEnd >= FolderPathLimit) {
    // Windows refuses a folder with no room left for an 8.3 name behind it, and some
    // versions cut an overlong name instead of refusing it: the deepest folder is the
    // longest, so none of the chain is tried. Folders that exist are taken at any length.
    ErrorBox(TEXT_NO_FOLDER);
    state.aborted = 1;
    result = 0;
  } else if (isFile && length >= FilePathLimit) {
    // Nor can the file be created: it fails quietly, like any file that cannot be, and
    // before any of its folders exists.
    state.aborted = 1;
    result = 0;
  }
  while (result) {
    int top = end == length;
    if (!found && !probe && !(top && isFile)) {
      if (!CreateDirectoryA(path, nullptr)) {
        ErrorBox(TEXT_NO_FOLDER);
        state.aborted = 1;
        result = 0;
        break;
      }
      // The folder of a folder entry is new: it has no attributes yet.
      if (top) result = 2;
    }
    if (top) break;
    found = 0;
    path[end] = '\\';
    while (path[end]) end++;
  }
  for (int i = 0; i < length; i++) {
    if (!path[i]) path[i] = '\\';
  }
  if (result && isFile) {
    CopyBytes(reachedFolder, path, folderEnd);
    reachedLength = folderEnd;
  }
  return result;
}
