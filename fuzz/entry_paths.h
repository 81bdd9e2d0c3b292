// The path below D:\Ziel that an entry must be written to, from the name the tools show.
#pragma once
#include <string>

#include "fuzz/zip_reader.h"

namespace fuzz {

// No path: the extractor cannot write the name (or its cleaning gave none).
extern const std::string NoPath;

// Well-formed UTF-8 to code page 1252; false when a character has no place there.
bool Utf8ToCp1252(const std::string& utf8, std::string& out);

// The host path ("a/b.txt") below D:\Ziel that the extractor gives a name: `ansi` when its
// bytes are code page 1252 (converted from UTF-8), else OEM bytes as stored. The one place
// the extractor's name cleaning is called, so that a change of its parameters is made here.
std::string BuildPath(const std::string& bytes, bool ansi);

// The path an entry's shown name gives; NoPath when the extractor must refuse the name (its
// UTF-8 is broken or holds a character code page 1252 lacks).
std::string PathOf(const ListedEntry& entry);

}  // namespace fuzz
