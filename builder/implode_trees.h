// The prefix codes ("Shannon-Fano trees") of imploded data: fitting code lengths to symbol
// counts, storing them as a run-length list, and writing symbols the way the reader takes them.
#pragma once
#include <cstdint>
#include <vector>

#include "builder/encoder_bit_writer.h"

namespace encoders {

struct PrefixCode {
  std::vector<uint8_t> lengths;   // per symbol, 1 to 16
  std::vector<uint32_t> written;  // per symbol: the code as Put takes it (complemented, reversed)
};

// Code lengths of at most 16 bits for every symbol (256 or 64 of them), unused ones included,
// filling the code space exactly and costing the fewest bits for `counts`.
PrefixCode FitPrefixCode(const std::vector<uint64_t>& counts);

// Appends the stored form: one byte (number of runs - 1), then per run of equal lengths one
// byte, low nibble length - 1, high nibble run length - 1.
void AppendCodeLengths(const PrefixCode& code, std::vector<uint8_t>& out);

inline void PutSymbol(const PrefixCode& code, uint32_t symbol, BitWriter& bits) {
  bits.Put(code.written[symbol], code.lengths[symbol]);
}

}  // namespace encoders
