// The targets of the single decoders on their memory seam, by the names their corpora and
// regressions are kept under. A program links this table or the stand-in's
// (target_table.cpp), never both: the decoders' input and output come from one place.
#include "fuzz/targets.h"

namespace fuzz {

const Target targets[] = {
    {"inflate", FuzzInflate},
    {"explode", FuzzExplode},
    {"unshrink", FuzzUnshrink},
    {"unreduce", FuzzUnreduce},
};
const int targetCount = sizeof targets / sizeof targets[0];

}  // namespace fuzz
