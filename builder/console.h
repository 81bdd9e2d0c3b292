// The program's console on each system (console_posix.cpp, console_windows.cpp): its
// arguments and its text output in UTF-8, and the line of standard error that the progress
// bar redraws.
//
// On Windows the arguments come from the wide command line (names with any character), and
// text for a console window is written in wide characters, which shows umlauts whatever the
// console's code page is; output to a file or a pipe stays UTF-8. The redrawn line is a
// terminal's on POSIX systems, a console window's on Windows.
#pragma once
#include <string>
#include <vector>

namespace console {

// Sets up standard output and error; returns the arguments, the program's name first.
std::vector<std::string> Start(int argc, char** argv);

bool ErrorIsTerminal();
// Columns of the terminal, 80 when it does not say.
int ErrorWidth();
// Replaces the line with `line` (UTF-8), the cursor left at its end. Until ClearLine, a
// Ctrl+C empties the line before the program ends, so the shell's prompt starts clean.
void ShowLine(const std::string& line);
// Empties the line, the cursor at its start.
void ClearLine();
// Writes `line` and a line break, for terminals too narrow for a redrawn line.
void PrintLine(const std::string& line);

}  // namespace console
