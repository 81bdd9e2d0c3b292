// Explode: method 6. LZ77 with a 4 or 8 KB dictionary; lengths, the high distance bits
// and optionally the literals are coded with prefix codes stored at the start of the data.
#include "decode/bitinput.h"
#include "decode/decoders.h"
#include "decode/huffman.h"
#include "decode/window.h"
#include "extract/unwind.h"

constexpr int ClearedHistoryStart = 24576;
constexpr int ExplodeLongLength = 63;  // followed by 8 more bits of length

// Reads one stored code-length list (run-length pairs of length and repeat count) for
// `symbolCount` symbols and builds its table, indexed by the stream's complemented codes.
static const HuffEntry* ReadExplodeTree(int symbolCount, int* lookupBits) {
  uint8_t lengths[256];
  int entries = (int)GetBits(8) + 1;
  int filled = 0;
  for (int e = 0; e < entries; e++) {
    int length = (int)GetBits(4) + 1;
    int repeat = (int)GetBits(4) + 1;
    if (filled + repeat > symbolCount) Unwind(UnwindCorrupt);
    for (int r = 0; r < repeat; r++) lengths[filled++] = (uint8_t)length;
  }
  if (filled != symbolCount) Unwind(UnwindCorrupt);
  const HuffEntry* table;
  BuildHuffTable(lengths, symbolCount, symbolCount, nullptr, nullptr, 0, &table, lookupBits, 0, 1);
  return table;
}

void Explode(const CentralEntry* entry) {
  BeginOutput((int)entry->uncompressedSize, 1);
  ResetHuffArena();
  // Matches may reach up to 8 KB before the first byte; they read zeros there.
  for (int i = ClearedHistoryStart; i < WindowSize; i++) window.windowBytes[i] = 0;

  const int lowBits = (entry->flags & 2) ? 7 : 6;
  const int literalsCoded = entry->flags & 4;
  const int minimum = literalsCoded ? 3 : 2;
  const HuffEntry* literalTable = nullptr;
  int literalBits = 9;
  if (literalsCoded) literalTable = ReadExplodeTree(256, &literalBits);
  int lengthBits = 7;
  const HuffEntry* lengthTable = ReadExplodeTree(64, &lengthBits);
  int distanceBits = 7;
  const HuffEntry* distanceTable = ReadExplodeTree(64, &distanceBits);

  for (;;) {
    if (GetBits(1)) {
      uint32_t b = literalTable ? HuffDecode(literalTable, literalBits).value : GetBits(8);
      PutByte((uint8_t)b);
    } else {
      int low = (int)GetBits(lowBits);
      int high = (int)HuffDecode(distanceTable, distanceBits).value;
      int distance = (high << lowBits) | low;
      int length = (int)HuffDecode(lengthTable, lengthBits).value;
      if (length == ExplodeLongLength) length += (int)GetBits(8);
      CopyMatch(distance + 1, length + minimum);
    }
  }
}
