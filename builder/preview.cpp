// The --dry-run table.
#include "builder/preview.h"

#include <algorithm>
#include <cstdio>

#include "builder/cp850.h"
#include "builder/lister.h"

namespace preview {

// Goes through the items twice, since the width of the length column depends on their sum, which
// must be known before the heading is printed.
void Show(const std::vector<sourcetree::Item>& items, const dostime::Clock& clock, std::ostream& out) {
  uint64_t length = 0, files = 0, folders = 0;
  for (const sourcetree::Item& item : items) {
    length += item.size;
    (item.folder ? folders : files)++;
  }
  // The sum is no smaller than any one size, so its digits fit every row: 1234567890 gives width
  // 10 and a pad of 2. The minimum of 8 keeps width - 8 from going negative.
  int width = std::max<int>(8, (int)std::to_string(length).size());
  std::string pad((size_t)width - 8, ' '), rule((size_t)width, '-');
  out << pad << "  Length  Date       Time      Attr   Name\n";
  out << rule << "  ---------- --------  -----  ----\n";
  for (const sourcetree::Item& item : items) {
    char line[160];
    std::snprintf(line, sizeof line, "%*llu  %s  %s  ", width, (unsigned long long)item.size,
                  dostime::Format(dostime::FromUnix(item.modified, clock)).c_str(),
                  lister::AttributeLabel(item.attributes).c_str());
    // The name bypasses the fixed buffer, so a long one is not cut short.
    out << line << cp850::ToUtf8(item.name) << "\n";
  }
  out << rule << "                                ----\n";
  char line[160];
  std::snprintf(line, sizeof line, "%*llu                                ", width, (unsigned long long)length);
  out << line << lister::Plural(files, "file", "files") << ", " << lister::Plural(folders, "folder", "folders")
      << " (nothing written)\n";
}

}  // namespace preview
