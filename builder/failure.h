// The one way mksfx reports a problem: what went wrong and why, shown as "mksfx: what: why".
#pragma once
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
  Failure(const std::string& what, const std::string& why) : std::runtime_error(what + ": " + why) {}
  // A message of several lines, such as all the names that cannot be stored.
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};
