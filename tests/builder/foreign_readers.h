// The general archivers installed on the machine, used as black boxes: an archive is sound
// when every one of them reads it without a complaint.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace foreign {

struct Result {
  int status = 0;      // exit status, or -1 when the command could not run
  std::string output;  // standard output and standard error together
};

Result Run(const std::string& command);
std::string Quote(const std::string& argument);

// What Python's zipfile sees: one line per entry, "name method flags crc size", in central
// directory order, names in UTF-8 (read as code page 850 unless flagged UTF-8). Stored and deflated entries are also read in full, so their CRCs are
// checked; a reader complaint makes the status nonzero.
Result PythonListing(const std::string& path);

// Runs `unzip -t`, `7z t`, `bsdtar -tf` and Python's zipfile on the file. unzip and 7z decode
// every entry when all methods are ones they know (0, 1, 6, 8), else they only list it. Returns
// an empty string when all of them are content, else the first complaint with the tool's words.
std::string Complaints(const std::string& path);

// Entry methods as the central directory states them (via Python's listing).
std::vector<int> Methods(const std::string& path);

}  // namespace foreign
