// Arguments and output are bytes already; UTF-8 by the convention of the system.
#include "builder/console.h"

namespace console {

std::vector<std::string> Start(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace console
