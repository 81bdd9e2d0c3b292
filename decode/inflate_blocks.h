// The block decoders of Inflate. Each reads one block from the bit after its header to its
// end and returns; errors leave by Unwind.
#pragma once
#include "decode/huffman.h"

void InflateStored();
void InflateFixed();
void InflateDynamic();
// The coded data of one block, up to and including its end-of-block code.
void InflateCodes(const HuffEntry* litTable, const HuffEntry* distTable, int litBits, int distBits);
