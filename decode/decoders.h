// The decoders of the compressed methods. None returns: each ends by Unwind.
#pragma once
#include "extract/records.h"

[[noreturn]] void Inflate(const CentralEntry* entry);
[[noreturn]] void Explode(const CentralEntry* entry);
[[noreturn]] void Unshrink(const CentralEntry* entry);
[[noreturn]] void Unreduce(const CentralEntry* entry);
