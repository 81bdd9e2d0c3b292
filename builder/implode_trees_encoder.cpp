// Fits, stores and prepares the prefix codes of imploded data.
//
// Lengths come from package-merge limited to 16 bits: every symbol takes part, so unused
// symbols still get a (long) code and the lengths fill the code space exactly, as the reader
// demands. Codes are assigned canonically, shorter codes first and equal lengths by symbol;
// the stream carries every code bit complemented, first code bit first.
#include <algorithm>
#include <numeric>

#include "builder/implode_trees.h"

namespace encoders {
namespace {

constexpr int kMaxCodeLength = 16;

struct Node {
  uint64_t weight;
  int32_t left, right;  // packages: the two items merged
  int32_t symbol;       // leaves: the symbol, packages: -1
};

}  // namespace

PrefixCode FitPrefixCode(const std::vector<uint64_t>& counts) {
  const size_t n = counts.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return counts[a] < counts[b]; });

  std::vector<Node> pool;
  pool.reserve(n * kMaxCodeLength);
  for (int32_t symbol : order) pool.push_back({counts[symbol], -1, -1, symbol});
  std::vector<int32_t> list(n);
  std::iota(list.begin(), list.end(), 0);
  for (int level = 1; level < kMaxCodeLength; ++level) {
    std::vector<int32_t> packages;
    for (size_t j = 0; j + 1 < list.size(); j += 2) {
      packages.push_back(static_cast<int32_t>(pool.size()));
      pool.push_back({pool[list[j]].weight + pool[list[j + 1]].weight, list[j], list[j + 1], -1});
    }
    std::vector<int32_t> merged;
    merged.reserve(n + packages.size());
    size_t leaf = 0, package = 0;
    while (leaf < n || package < packages.size()) {
      bool takeLeaf = package == packages.size() ||
                      (leaf < n && pool[leaf].weight <= pool[packages[package]].weight);
      merged.push_back(takeLeaf ? static_cast<int32_t>(leaf++) : packages[package++]);
    }
    list = std::move(merged);
  }

  PrefixCode code;
  code.lengths.assign(n, 0);
  std::vector<int32_t> stack(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(2 * n - 2));
  while (!stack.empty()) {
    const Node& node = pool[stack.back()];
    stack.pop_back();
    if (node.symbol >= 0) {
      ++code.lengths[node.symbol];
    } else {
      stack.push_back(node.left);
      stack.push_back(node.right);
    }
  }

  uint32_t perLength[kMaxCodeLength + 1] = {};
  for (uint8_t length : code.lengths) ++perLength[length];
  uint32_t next[kMaxCodeLength + 1] = {};
  uint32_t value = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    value = (value + perLength[length - 1]) << 1;
    next[length] = value;
  }
  code.written.assign(n, 0);
  for (size_t symbol = 0; symbol < n; ++symbol) {
    int length = code.lengths[symbol];
    uint32_t canonical = next[length]++;
    uint32_t complemented = ~canonical & ((1u << length) - 1);
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit)
      reversed |= ((complemented >> (length - 1 - bit)) & 1) << bit;
    code.written[symbol] = reversed;
  }
  return code;
}

void AppendCodeLengths(const PrefixCode& code, std::vector<uint8_t>& out) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < code.lengths.size();) {
    size_t run = 1;
    while (run < 16 && i + run < code.lengths.size() && code.lengths[i + run] == code.lengths[i])
      ++run;
    runs.push_back(static_cast<uint8_t>(((run - 1) << 4) | (code.lengths[i] - 1)));
    i += run;
  }
  out.push_back(static_cast<uint8_t>(runs.size() - 1));
  out.insert(out.end(), runs.begin(), runs.end());
}

}  // namespace encoders
