// Stored entries (method 0), whose data are the file's bytes as they are, its two sizes
// equal; and the choice of decoder by method.
#include "decode/crc.h"
#include "decode/decoders.h"
#include "decode/stream.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

// The static block of whichever decoder runs.
DecoderTables decoderTables;
int fixedTablesHeld;

// RefusedJob has made sure that the two sizes agree.
void CopyStored(const DecodeJob* job) {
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

int RefusedJob(const DecodeJob* job) {
  // An encrypted entry starts with a 12-byte header: shorter is damage. Sizes of 2 GiB or
  // more are beyond what the decoders count.
  int compressed = (int)job->compressedSize;
  int uncompressed = (int)job->uncompressedSize;
  const int method = job->method;
  if (job->flags & FlagEncrypted) {
    return compressed < EncryptionHeaderSize || uncompressed < 0 ? UnwindCorrupt : UnwindEncrypted;
  }
  if (compressed < 0 || uncompressed < 0) return UnwindCorrupt;
  // Decoders exist for methods 0 to 6 and 8.
  if (method > MethodDeflated || method == MethodImploded + 1) return NoDecoder;
  if (method == MethodStored && compressed != uncompressed) return UnwindCorrupt;
  return 0;
}

void DecodeMethod(const DecodeJob* job) {
  int refused = RefusedJob(job);
  if (refused == NoDecoder) return;
  if (refused) Unwind(refused);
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
