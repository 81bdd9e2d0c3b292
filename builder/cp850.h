// Entry names in OEM code page 850, the code page the extractor reads them in.
#pragma once
#include <string>

namespace cp850 {

// Converts UTF-8 text to code page 850. Returns false when a character has no code there,
// which `missing` then holds (as UTF-8), or when the text is not UTF-8 (`missing` empty).
bool FromUtf8(const std::string& utf8, std::string& oem, std::string& missing);

// Whether the text is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// Code page 850 text as UTF-8, for showing names on a terminal.
std::string ToUtf8(const std::string& oem);

}  // namespace cp850
