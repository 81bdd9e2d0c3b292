// The targets that run the extractor on the stand-in, by the names their corpora and
// regressions are kept under (the single decoders' are in decoder_target_table.cpp).
#include "fuzz/targets.h"

namespace fuzz {

const Target targets[] = {
    {"whole_run", FuzzWholeRun},
    {"entry_path", FuzzEntryPath},
    {"differential", FuzzDifferential},
    {"test_verdict", FuzzTestVerdict},
};
const int targetCount = sizeof targets / sizeof targets[0];

}  // namespace fuzz
