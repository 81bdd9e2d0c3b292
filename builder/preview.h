// mksfx --dry-run: the entries the sources would give, in the archive's order, without
// reading a byte of content or writing anything.
#pragma once
#include <ostream>
#include <vector>

#include "builder/dos_time.h"
#include "builder/source_tree.h"

namespace preview {

// A table like that of --list: length, time as it would be stored, attributes and name.
void Show(const std::vector<sourcetree::Item>& items, const dostime::Clock& clock, std::ostream& out);

}  // namespace preview
