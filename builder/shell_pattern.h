// Shell patterns as --exclude takes them, matched byte by byte the same way on every system:
// "*" any run of characters, "?" one, "[...]" one of a set ("[!...]" or "[^...]" one not in
// it, "a-z" a range), "\" takes the next character as it is. With `pathname`, no wildcard
// and no set matches a "/".
#pragma once
#include <string>

namespace shellpattern {

bool Matches(const std::string& pattern, const std::string& text, bool pathname);

}  // namespace shellpattern
