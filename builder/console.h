// The program's arguments and its text output, in UTF-8 on every system: on Windows the
// arguments come from the wide command line (names with any character), and text for a
// console window is written in wide characters, which shows umlauts whatever the console's
// code page is (console_windows.cpp). Output to a file or a pipe stays UTF-8.
#pragma once
#include <string>
#include <vector>

namespace console {

// Sets up standard output and error; returns the arguments, the program's name first.
std::vector<std::string> Start(int argc, char** argv);

}  // namespace console
