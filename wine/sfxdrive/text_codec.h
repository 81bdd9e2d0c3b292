// Conversions between the scenario's UTF-8, Windows' UTF-16 and the program's code page 1252,
// and the driver's output lines.
#pragma once
#include <string>

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string Cp1252ToUtf8(const std::string& text);
// False when the text holds a character that code page 1252 cannot express.
bool Utf8ToCp1252(const std::string& text, std::string& out);

// A text as a transcript shows it: in double quotes, each line break as '|'.
std::string Quoted(const std::wstring& text);

// Writes one line (UTF-8, '\n' only) to standard output or standard error, unbuffered, so
// the transcript survives a killed driver.
void PrintLine(const std::string& line);
void PrintNote(const std::string& line);
