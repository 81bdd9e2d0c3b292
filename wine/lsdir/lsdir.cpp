// Lists a folder tree as Windows reports it: size, last-write time in local time, and the
// DOS attributes, one line per entry. The demo prints what an extraction left behind.
#include <windows.h>

#include <cstdio>
#include <string>

// Walks a folder tree depth first and prints one row per entry, a folder's own row before its
// contents. List carries two paths: the one to search, and the one to show, which starts empty and
// gains a name and a backslash per level. Rows are built in the ANSI code page and turned into
// UTF-8 by Utf8Line as they are printed.
static void Attributes(DWORD a, char* out) {
  out[0] = (a & FILE_ATTRIBUTE_DIRECTORY) ? 'D' : '-';
  out[1] = (a & FILE_ATTRIBUTE_READONLY) ? 'R' : '-';
  out[2] = (a & FILE_ATTRIBUTE_HIDDEN) ? 'H' : '-';
  out[3] = (a & FILE_ATTRIBUTE_SYSTEM) ? 'S' : '-';
  out[4] = (a & FILE_ATTRIBUTE_ARCHIVE) ? 'A' : '-';
  out[5] = 0;
}

static void Utf8Line(const std::string& ansi) {
  wchar_t wide[1024];
  char utf8[4096];
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 1024);
  // n includes the terminator, because the source length was given as -1, so utf8 ends up
  // terminated as well.
  WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("%s\n", utf8);
}

static void List(const std::string& folder, const std::string& shown) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = data.cFileName;
    // Following these two would make the recursion endless.
    if (name == "." || name == "..") continue;
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    char attributes[6], line[512];
    Attributes(data.dwFileAttributes, attributes);
    std::snprintf(line, sizeof line, "%s %10lu  %04d-%02d-%02d %02d:%02d:%02d  ", attributes,
                  (unsigned long)data.nFileSizeLow, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // The name is joined outside the 512-byte buffer, so snprintf cannot cut it.
    Utf8Line(line + shown + name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) List(folder + "\\" + name, shown + name + "\\");
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lsdir FOLDER\n");
    return 2;
  }
  std::printf("attr        size  last written (local)  name\n");
  List(argv[1], "");
  return 0;
}
