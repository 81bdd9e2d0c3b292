// Inflate's coded data: literals, matches and the end-of-block code of one block.
#include "decode/bitinput.h"
#include "decode/inflate_blocks.h"
#include "decode/window.h"

void InflateCodes(const HuffEntry* litTable, const HuffEntry* distTable, int litBits, int distBits) {
  for (;;) {
    HuffEntry e = HuffDecode(litTable, litBits);
    if (e.op == OpLiteral) {
      PutByte((uint8_t)e.value);
      continue;
    }
    if (e.op == OpEndOfBlock) return;
    int length = (int)(e.value + GetBits(e.op));
    HuffEntry d = HuffDecode(distTable, distBits);
    int distance = (int)(d.value + GetBits(d.op));
    CopyMatch(distance, length);
  }
}
