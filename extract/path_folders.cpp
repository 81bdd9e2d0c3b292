// The folders of a path below the destination: entered where they exist, created where they
// do not, never one too long for Windows' ANSI calls. Apart from the name cleaning, which
// mksfx runs too.
#include "extract/scan/names.h"

#include "extract/scan/state.h"
#include "extract/scan/texts.h"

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
