// What a decoder is told about the entry it decodes: the method, the general-purpose flags
// and the two sizes as the archive declares them, nothing else.
#pragma once
#include <stdint.h>

// General-purpose flag bits the decoders look at (Explode reads bits 1 and 2 itself).
constexpr int FlagEncrypted = 1;
constexpr int EncryptionHeaderSize = 12;

struct DecodeJob {
  int method;
  int flags;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};
