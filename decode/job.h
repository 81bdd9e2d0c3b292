// What a decoder is told about the entry it decodes: the method, the general-purpose flags
// and the two sizes as the archive declares them, nothing else.
#pragma once
#include <stdint.h>

// General-purpose flag bits the decoders look at.
constexpr int FlagEncrypted = 1;
constexpr int FlagImplodeLargeWindow = 2;  // imploded: 8 KB dictionary (else 4 KB)
constexpr int FlagImplodeLiteralTree = 4;  // imploded: literals coded with a tree (else 8 raw bits)
constexpr int EncryptionHeaderSize = 12;

struct DecodeJob {
  int method;
  int flags;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};
