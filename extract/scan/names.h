// Entry names to safe paths below the destination, and the folder chain of a path.
#pragma once
#include "extract/scan/state.h"

// A name is OEM text as stored, or code page 1252 already (isAnsi) when it came as UTF-8.
char* BuildEntryPath(const char* name, int length, int isAnsi = 0);
// Cleans a name already in the ANSI code page, in place: refused characters become "_",
// trailing blanks and dots go, an empty result becomes "NONAME" and a device name gets "_"
// in front, so the result never names "." or "..". `name` has room for the larger of
// length + 1 and 6 bytes. Entry names and the proposal's folder name are cleaned alike.
int CleanAnsiName(char* name, int length);
// One component of an entry name, from the OEM code page unless it is ANSI already. Inline:
// the walk is its one caller in the stub, and the proposal takes the cleaning without the
// conversion.
inline int CleanComponent(const char* source, int length, char* target, int isAnsi) {
  CopyBytes(target, source, length);
  if (!isAnsi) OemToCharBuffA(target, target, (DWORD)length);
  return CleanAnsiName(target, length);
}
int IsNameChar(unsigned char byte);
// What EnsureDirectories makes of a path.
enum EnsureMode {
  EnsureFolder = 0,       // the path is a folder: it and every folder above it
  EnsureFileFolders = 1,  // the path is a file: every folder above it, not the file
  ProbeFolder = 2,        // enter the deepest folder of the path that exists, create nothing
};
// Returns 1 when the folders exist (or, probing, always), 2 for a folder path whose folder it
// created itself, 0 after a reported failure, and 0 without a message for a file path too
// long for the file to be created (its folders are provided only for a file that can be).
// Folders too long to create are refused, existing ones are taken at any length. The path is
// changed while it works and restored before it returns. A file path in the folder of the
// file path before it returns 1 at once, with no call made: the current directory is then
// not the file's folder but what the climb before it left.
int EnsureDirectories(char* path, EnsureMode mode);
// Whatever may have changed the folders or the current directory since the last file path
// (a question the user answered, a failed entry) makes the next one climb again.
void ForgetReachedFolder();

// Paths of this many characters or more are never handed to a file call: Windows' ANSI
// calls take at most MAX_PATH - 1, and a folder must leave room for an 8.3 name behind it.
constexpr int FilePathLimit = 260;
constexpr int FolderPathLimit = 248;
