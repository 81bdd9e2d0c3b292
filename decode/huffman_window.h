// HuffDecode for the fast loops of Inflate and Explode, on their bit window.
#pragma once
#include "decode/bitinput.h"
#include "decode/huffman.h"
#include "decode/tables.h"

// Follows links and drops the bits of each level, as HuffDecode does; `mask` holds the
// table's lookup width in ones. An invalid code comes back as it is, with the bits of its
// own level not dropped, for the caller to end the entry as HuffDecode would.
inline HuffEntry TakeHuffCode(BitWindow& b, const HuffEntry* table, BitWord mask) {
  HuffEntry e = table[b.word & mask];
  while (e.op > OpLiteral) {
    if (e.op == OpInvalid) return e;
    DropBits(b, e.bits);
    e = decoderTables.huff.slots[e.value + (b.word & (((BitWord)1 << (e.op - 16)) - 1))];
  }
  DropBits(b, e.bits);
  return e;
}
