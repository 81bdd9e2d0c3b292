// Prints the most arena slots each Huffman table of our decoders can take, the set of
// lengths that takes them, and what the decoders hold at once; exits with 1 when the
// constants in decode/huffman.h say otherwise. The count itself is in huffman_bound.h.
#include <cstdio>

#include "decode/huffman.h"
#include "tools/huffman_bound.h"

using namespace huffbound;

static void PrintSet(const std::vector<int>& lengths) {
  int counts[17] = {};
  for (int l : lengths) counts[l]++;
  const char* sep = "";
  for (int d = 1; d <= 16; d++) {
    if (!counts[d]) continue;
    std::printf("%s%d x %d", sep, counts[d], d);
    sep = ", ";
  }
}

int main() {
  struct Row {
    TableKind kind;
    long long constant;
  };
  const Row rows[] = {
      {CodeLengthKind, HuffSlotsCodeLengths},
      {LiteralLengthKind, HuffSlotsLiteralLengths},
      {DistanceKind, HuffSlotsIncompleteDistances},
      {CompleteDistanceKind, HuffSlotsDistances},
      {ExplodeLiteralKind, HuffSlotsExplodeLiterals},
      {ExplodeLengthKind, HuffSlotsExplodeLengths},
      {ExplodeDistanceKind, HuffSlotsExplodeDistances},
  };
  int wrong = 0;
  long long found[7];
  int k = 0;
  for (const Row& row : rows) {
    Worst w = FindWorst(row.kind);
    found[k++] = w.slots;
    std::printf("%-28s %2d bits asked, %3d symbols, lengths to %2d%s: %6lld slots (", row.kind.name,
                row.kind.askedBits, row.kind.symbols, row.kind.maxLength,
                row.kind.incompleteAllowed ? ", incomplete accepted" : "", w.slots);
    PrintSet(w.lengths);
    std::printf(" bits)\n");
    if (w.slots != row.constant) {
      std::printf("  but decode/huffman.h says %lld\n", row.constant);
      wrong = 1;
    }
  }
  long long fixed = FixedCodesSlots();
  std::printf("%-28s %6lld slots\n", "inflate fixed codes", fixed);
  if (fixed != HuffSlotsFixedCodes) {
    std::printf("  but decode/huffman.h says %d\n", HuffSlotsFixedCodes);
    wrong = 1;
  }
  // Indexes into found[]: 0 code lengths, 1 literal/length, 2 incomplete distances,
  // 3 complete distances, 4 to 6 Explode's trees.
  long long inflate = std::max(std::max(found[0], found[1] + found[3]), fixed);
  long long explode = found[4] + found[5] + found[6];
  std::printf("Inflate holds at once: the code-length code (%lld), or literal/length + distance (%lld), "
              "or the fixed codes (%lld): %lld\n",
              found[0], found[1] + found[3], fixed, inflate);
  std::printf("Explode holds at once: literal + length + distance: %lld\n", explode);
  std::printf("arena: %d slots, worst case of complete sets %lld\n", HuffArenaSlots, std::max(inflate, explode));
  if (std::max(inflate, explode) > HuffArenaSlots || inflate != HuffSlotsInflate || explode != HuffSlotsExplode) {
    wrong = 1;
  }
  int fit = IncompleteDistanceBitsThatFit(HuffArenaSlots - found[1]);
  std::printf("incomplete distance sets beside the largest literal/length table fit up to %d bits\n", fit);
  if (fit != HuffIncompleteDistanceBitsThatFit) {
    std::printf("  but decode/huffman.h says %d\n", HuffIncompleteDistanceBitsThatFit);
    wrong = 1;
  }
  return wrong;
}
