// Unreduce: methods 2 to 5, reduced data with compression factor 1 to 4 (method - 1). Each
// byte is coded through the follower set of the byte before it; runs of the result are
// then expanded from DLE (144) sequences into back references.
//
// The data opens with 256 follower sets, from byte value 255 down to 0: a 6-bit count n
// and n bytes of 8 bits. Then each byte, the one before the first counting as 0:
// when the previous byte's set is empty, 8 raw bits; otherwise one bit, 1 for 8 raw bits, 0
// for an index into the set of as many bits as it takes to write n - 1 (at least 1).
// The bytes so read are expanded: DLE then 0 is a DLE itself; DLE then V starts a match of
// length V's low 8 - factor bits, where all ones add the next byte, and of distance V's
// high factor bits times 256, plus the next byte, plus one. The match copies length + 3
// bytes; before the first byte the history reads zeros. There is no end code.
#include "decode/decoders.h"
#include "decode/tables.h"
#include "decode/unwind.h"
#include "decode/window.h"

constexpr uint8_t ReduceDle = 144;
constexpr int FollowerSlot = sizeof(ReduceTables::followers[0]);

// Bits of an index into a set of n followers: enough to write n - 1, at least 1.
// Entry 0 is never used (an empty set reads 8 raw bits without a flag).
static constexpr uint8_t MakeIndexBits(int n) {
  if (n == 0) return 8;
  int bits = 1;
  while ((1 << bits) < n) bits++;
  return (uint8_t)bits;
}

struct FollowerIndexTable {
  uint8_t bits[256];
};

static constexpr FollowerIndexTable MakeFollowerIndexBits() {
  FollowerIndexTable t{};
  for (int n = 0; n < 256; n++) t.bits[n] = MakeIndexBits(n);
  return t;
}

static constexpr FollowerIndexTable FollowerIndexBitsTable = MakeFollowerIndexBits();
static constexpr const uint8_t* FollowerIndexBits = FollowerIndexBitsTable.bits;

static_assert(FollowerIndexBits[1] == 1 && FollowerIndexBits[2] == 1 && FollowerIndexBits[3] == 2 &&
                  FollowerIndexBits[4] == 2 && FollowerIndexBits[5] == 3 && FollowerIndexBits[33] == 6 &&
                  FollowerIndexBits[63] == 6 && FollowerIndexBits[64] == 6 &&
                  FollowerIndexBits[65] == 7 && FollowerIndexBits[255] == 8,
              "index widths");
static_assert((1 << FollowerIndexBits[63]) <= FollowerSlot,
              "an index read for the largest set stays inside its 64-byte slot");

void Unreduce(const DecodeJob* job) {
  BeginOutput((int)job->uncompressedSize, OutputEndsAtSize);
  // References may reach before the first byte; they read zeros there.
  for (int i = ClearedHistoryStart; i < WindowSize; i++) window.windowBytes[i] = 0;

  ReduceTables& t = decoderTables.reduce;
  fixedTablesHeld = 0;
  for (int v = 255; v >= 0; v--) {
    int n = (int)GetBits(6);
    t.counts[v] = (uint8_t)n;
    for (int i = 0; i < n; i++) t.followers[v][i] = (uint8_t)GetBits(8);
  }

  const int factor = job->method - 1;
  const int lengthMask = 255 >> factor;
  int lastByte = 0;
  int expandState = 0;
  int matchLength = 0;
  int matchDistance = 0;

  for (;;) {
    int n = t.counts[lastByte];
    int c;
    if (n == 0 || GetBits(1)) {
      c = (int)GetBits(8);
    } else {
      int i = (int)GetBits(FollowerIndexBits[n]);
      // Indexes past the count name no follower of this entry: damaged data.
      if (i >= n) Unwind(UnwindCorrupt);
      c = t.followers[lastByte][i];
    }

    switch (expandState) {
      case 0:
        if (c == ReduceDle) {
          expandState = 1;
        } else {
          PutByte((uint8_t)c);
        }
        break;
      case 1:
        if (c == 0) {
          PutByte(ReduceDle);
          expandState = 0;
        } else {
          matchLength = c & lengthMask;
          matchDistance = (c >> (8 - factor)) * 256 + 1;
          expandState = matchLength == lengthMask ? 2 : 3;
        }
        break;
      case 2:
        matchLength += c;
        expandState = 3;
        break;
      default:
        matchDistance += c;
        CopyMatch(matchDistance, matchLength + 3);
        expandState = 0;
        break;
    }
    lastByte = c;
  }
}
