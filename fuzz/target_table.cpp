// The list of targets, by the names their corpora and regressions are kept under.
#include "fuzz/targets.h"

namespace fuzz {

const Target targets[] = {
    {"whole_run", FuzzWholeRun}, {"inflate", FuzzInflate},   {"explode", FuzzExplode},
    {"unshrink", FuzzUnshrink},  {"unreduce", FuzzUnreduce}, {"entry_path", FuzzEntryPath},
    {"differential", FuzzDifferential},
};
const int targetCount = sizeof targets / sizeof targets[0];

}  // namespace fuzz
