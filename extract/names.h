// Entry names to safe paths below the destination, and the folder chain of a path.
#pragma once

char* BuildEntryPath(const char* name, int length);
int CleanComponent(const char* source, int length, char* target);
int IsNameChar(unsigned char byte);
int EnsureDirectories(char* path, int isFile, int probe);

// Paths of this many characters or more are never handed to a file call: Windows' ANSI
// calls take at most MAX_PATH - 1, and a folder must leave room for an 8.3 name behind it.
constexpr int FilePathLimit = 260;
constexpr int FolderPathLimit = 248;
