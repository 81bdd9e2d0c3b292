// The folders of a path below the destination: entered where they exist, created where they
// do not, never one too long for Windows' ANSI calls. Apart from the name cleaning, which
// mksfx runs too.
#include "extract/scan/names.h"

#include "extract/scan/state.h"
#include "extract/scan/texts.h"

// The deepest folder the last file or folder path was given, as its text: the next entry in
// the same folder needs neither the climb nor its probes, and one in a folder below it climbs
// no higher than this. Only a file or folder path that succeeds sets it; a probe, a failure,
// and whoever may have changed the folders or the current directory meanwhile (see
// ForgetReachedFolder), drop it.
static char reachedFolder[FilePathLimit];
static int reachedLength = -1;

void ForgetReachedFolder() { reachedLength = -1; }

// Whether the first `length` characters of `path` are the folder reached last, whose text
// was `reached` characters long.
__attribute__((noinline)) static int IsReached(const char* path, int length, int reached) {
  if (length != reached) return 0;
  int same = 0;
  while (same < length && path[same] == reachedFolder[same]) same++;
  return same == length;
}

int EnsureDirectories(char* path, EnsureMode mode) {
  const int isFile = mode & EnsureFileFolders;
  const int probe = mode & ProbeFolder;
  int length = TextLength(path);
  // The deepest folder to provide: the path itself, or for a file everything before its name.
  int folderEnd = length;
  if (isFile) {
    while (folderEnd > 0 && path[folderEnd - 1] != '\\') folderEnd--;
    folderEnd = folderEnd > 0 ? folderEnd - 1 : 0;
  }
  const int reached = probe ? -1 : reachedLength;
  if (length < FilePathLimit && IsReached(path, folderEnd, reached)) return 1;
  reachedLength = -1;
  // No path too long for Windows' ANSI calls is handed to one: such a folder cannot be
  // entered, so it counts as one to create (and is refused below).
  int end = length;
  int found = !isFile && length < FilePathLimit && SetCurrentDirectoryA(path);
  // Up: cut the path at its backslashes, deepest first, until a folder can be entered or
  // the chain would reach into a drive root (the probe may enter the root). A loop, not a
  // recursion: a name of thousands of components costs no stack, and every byte is looked
  // at a bounded number of times.
  while (!found) {
    int p = end - 1;
    while (p >= 0 && path[p] != '\\') p--;
    if (!(p > 2 || (p >= 0 && probe))) break;
    path[p] = 0;
    end = p;
    // The folder reached last still exists: no need to enter it to know.
    found = IsReached(path, p, reached) || (p < FilePathLimit && SetCurrentDirectoryA(path));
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
  if (result && !probe && folderEnd < FilePathLimit) {
    CopyBytes(reachedFolder, path, folderEnd);
    reachedLength = folderEnd;
  }
  return result;
}
