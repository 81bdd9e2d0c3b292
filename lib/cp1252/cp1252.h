// Code page 1252 and UTF-8, standard C++ only: the stand-in's transcript and mksfx, which
// quotes the extractor's messages, convert alike.
#pragma once
#include <string>

namespace cp1252 {

// Every byte as Windows maps it; the five unassigned ones keep their C1 value.
std::string ToUtf8(const std::string& text);
// A character code page 1252 cannot hold, or a broken sequence, becomes '?'.
std::string FromUtf8(const std::string& text);

// Code page 850 text as Windows converts it to 1252 (OemToCharBuffA on a system whose OEM
// code page is 850): a character 1252 lacks takes Windows' best fit ('+' for box drawing).
char FromCodePage850(char byte);
std::string FromCodePage850(const std::string& text);

}  // namespace cp1252
