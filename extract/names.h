// Entry names to safe paths below the destination, and the folder chain of a path.
#pragma once

char* BuildEntryPath(const char* name, int length);
int CleanComponent(const char* source, int length, char* target);
int IsNameChar(unsigned char byte);
int EnsureDirectories(char* path, int isFile, int probe);
