// Stored entries (method 0) and the choice of decoder by method.
#include "decode/bitinput.h"
#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/stream.h"
#include "decode/unwind.h"
#include "decode/window.h"

void CopyStored(const DecodeJob* job) {
  if (job->compressedSize != job->uncompressedSize) Unwind(UnwindCorrupt);
  // Through the ring in whole segments: the same reads and writes as any other entry's.
  int n = (int)job->uncompressedSize;
  while (n > 0) {
    int k = n < WindowSize ? n : WindowSize;
    ReadCompressed(window.windowBytes, k);
    FlushOutput(window.windowBytes, k);
    n -= k;
  }
  Unwind(UnwindDone);
}

void DecodeMethod(const DecodeJob* job) {
  // An encrypted entry starts with a 12-byte header: shorter is damage. Sizes of 2 GiB or
  // more are beyond what the decoders count.
  int compressed = (int)job->compressedSize;
  int uncompressed = (int)job->uncompressedSize;
  if (job->flags & FlagEncrypted) {
    Unwind(compressed < EncryptionHeaderSize || uncompressed < 0 ? UnwindCorrupt : UnwindEncrypted);
  }
  if (compressed < 0 || uncompressed < 0) Unwind(UnwindCorrupt);
  BeginInput(job->compressedSize);
  CrcReset();
  // Each decoder ends by Unwind, so at most one of these runs and none comes back.
  const int method = job->method;
  if (method == MethodStored) CopyStored(job);
  if (method == MethodShrunk) Unshrink(job);
  if (method >= MethodReducedFirst && method <= MethodReducedLast) Unreduce(job);
  if (method == MethodImploded) Explode(job);
  if (method == MethodDeflated) Inflate(job);
}
