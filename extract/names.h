// Entry names to safe paths below the destination, and the folder chain of a path.
#pragma once

char* BuildEntryPath(const char* name, int length);
int CleanComponent(const char* source, int length, char* target);
int IsNameChar(unsigned char byte);
// What EnsureDirectories makes of a path.
enum EnsureMode {
  EnsureFolder = 0,       // the path is a folder: it and every folder above it
  EnsureFileFolders = 1,  // the path is a file: every folder above it, not the file
  ProbeFolder = 2,        // enter the deepest folder of the path that exists, create nothing
};
// Returns 1 when the folders exist (or, probing, always), 0 after a reported failure, and 0
// without a message for a file path too long for the file to be created (its folders are
// provided only for a file that can be). Folders too long to create are refused, existing
// ones are taken at any length. The path is changed while it works and restored before it
// returns.
int EnsureDirectories(char* path, EnsureMode mode);

// Paths of this many characters or more are never handed to a file call: Windows' ANSI
// calls take at most MAX_PATH - 1, and a folder must leave room for an 8.3 name behind it.
constexpr int FilePathLimit = 260;
constexpr int FolderPathLimit = 248;
