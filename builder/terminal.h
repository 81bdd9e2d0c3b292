// The line of standard error that the progress bar redraws: a terminal on POSIX systems
// (terminal_posix.cpp), a console window on Windows (terminal_windows.cpp).
#pragma once
#include <string>

namespace terminal {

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

}  // namespace terminal
