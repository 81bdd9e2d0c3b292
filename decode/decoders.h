// The decoders, one per method. None returns: each ends by Unwind.
#pragma once
#include "decode/job.h"

// ZIP's method numbers.
constexpr int MethodStored = 0;
constexpr int MethodShrunk = 1;
constexpr int MethodReducedFirst = 2;  // reduced with factors 1 to 4: methods 2 to 5
constexpr int MethodReducedLast = 5;
constexpr int MethodImploded = 6;
constexpr int MethodDeflated = 8;

[[noreturn]] void CopyStored(const DecodeJob* job);
[[noreturn]] void Inflate(const DecodeJob* job);
[[noreturn]] void Explode(const DecodeJob* job);
[[noreturn]] void Unshrink(const DecodeJob* job);
[[noreturn]] void Unreduce(const DecodeJob* job);

// Refuses an encrypted entry and sizes of 2 GiB or more, starts the input and the CRC and
// runs the decoder of job->method, which ends by Unwind: UnwindDone when the output is
// complete (the caller compares the CRC). Returns only for a method that has no decoder.
// The caller has set the unwind point.
void DecodeMethod(const DecodeJob* job);
