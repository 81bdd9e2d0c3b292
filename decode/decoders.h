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

// What refuses an entry from its header alone, before a byte of it is read: UnwindEncrypted
// for an encrypted entry, UnwindCorrupt for one too short to hold its encryption header,
// for sizes of 2 GiB or more and for a stored entry whose two sizes differ, NoDecoder for
// a method without decoder; 0 when the entry can be decoded. The extractor asks this before
// it touches an existing file, so an entry that can never be written replaces nothing.
constexpr int NoDecoder = 2;  // beside the unwind codes, never unwound with
int RefusedJob(const DecodeJob* job);

// Refuses what RefusedJob refuses (unwinding with its code), starts the input and the CRC
// and runs the decoder of job->method, which ends by Unwind: UnwindDone when the output is
// complete (the caller compares the CRC). Returns only for a method that has no decoder.
// The caller has set the unwind point.
void DecodeMethod(const DecodeJob* job);
