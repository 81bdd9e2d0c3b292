// A scratch folder of this process for runs on the stand-in: drive C: holds the program,
// drive D: is where it extracts. Removed when the process ends normally.
#pragma once
#include <string>

namespace fuzz {

struct Sandbox {
  std::string root;   // host folder holding c/ and d/
  std::string c, d;   // the two drives' host folders
};

// The process's sandbox, created on first use under the temporary folder ($TMPDIR).
const Sandbox& ProcessSandbox();
// Empties drive D: (read-only files and all).
void ClearDriveD();

}  // namespace fuzz
