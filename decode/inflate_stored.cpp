// Inflate's stored blocks: whole bytes copied in runs straight out of the input buffer.
#include "decode/bitinput.h"
#include "decode/inflate_blocks.h"
#include "decode/unwind.h"
#include "decode/window.h"

void InflateStored() {
  GetBits((8 - (bitInput.bitPos & 7)) & 7);
  uint32_t len = GetBits(16);
  uint32_t nlen = GetBits(16);
  if (nlen != (len ^ 0xFFFFu)) Unwind(UnwindCorrupt);
  int left = (int)len;
  while (left > 0) {
    int avail = (bitInput.validBits - bitInput.bitPos) >> 3;
    if (avail > left) avail = left;
    if (avail >= 2) {
      const uint8_t* run = bitInput.inputBuffer + (bitInput.bitPos >> 3);
      bitInput.bitPos += 8 * avail;
      PutBytes(run, avail);
      left -= avail;
    } else {
      // A lone byte at the buffer's end, or none: GetBits reads the next block.
      PutByte((uint8_t)GetBits(8));
      left--;
    }
  }
}
