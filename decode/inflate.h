// What Inflate's two files share: the constant tables of a deflate stream and the loop over
// one block's coded data, which lives apart (inflate_codes.cpp) so that the stub can build
// it for speed. The format itself is described at the top of inflate.cpp.
#pragma once
#include <stdint.h>

#include "decode/huffman.h"

// The order of the code-length code lengths in a dynamic header, and the base values and
// extra-bit counts of the length and distance symbols. Length symbols start at 257; 286 and
// 287 carry 99, which makes them invalid.
constexpr int LengthSymbolsFirst = 257;
constexpr int LengthListLength = 31;    // symbols 257 to 287
constexpr int DistanceListLength = 30;  // symbols 0 to 29; 30 and 31 are beyond the list

constexpr uint32_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t LengthBase[LengthListLength] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,
                                                   17, 19, 23, 27, 31, 35, 43, 51,  59,  67,  83,
                                                   99, 115, 131, 163, 195, 227, 258, 0, 0};
constexpr uint32_t LengthExtra[LengthListLength] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
                                                    1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
                                                    4, 4, 5, 5, 5, 5, 0, 99, 99};

constexpr uint32_t DistanceBase[DistanceListLength] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint32_t DistanceExtra[DistanceListLength] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                                        4, 4, 5, 5, 6, 6, 7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

static_assert(LengthBase[28] == 258 && LengthExtra[28] == 0, "symbol 285 is the one length 258");
static_assert(DistanceBase[29] + (1u << DistanceExtra[29]) - 1 == 32768, "distances reach 32 KB");

// The coded data of one block, up to and including its end-of-block code; errors leave by
// Unwind.
void InflateCodes(const HuffEntry* litTable, const HuffEntry* distTable, int litBits, int distBits);
