// The bar's permille never overflows and never passes 1000.
#include <gtest/gtest.h>

#include "ui/progress.h"

TEST(Progress, PermilleOfTheTotal) {
  struct {
    int done, total, position;
  } cases[] = {
      {0, 0, 0},           {500, 0, 0},
      {500, 1000, 500},    {999999, 1000000, 999},
      {1000000, 1000000, 1000}, {2500000, 10000000, 250},
      {1000000, 1000999, 1000}, {999999, 1000999, 999},
      {1001, 1000, 1000},  {2147483647, 2147483647, 1000},
      {2000000000, 2147483647, 931},
      // Past 2 GiB the counts wrap; the bar still moves from 0 to 1000.
      {(int)3000000000u, (int)4000000000u, 750},
      {1000, (int)4000000000u, 0},
      {(int)4000000000u, (int)4000000000u, 1000},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
  }
}
