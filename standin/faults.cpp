// Fault injection: per kind of call, a count since Reset and the calls that are to fail.
#include <map>
#include <set>

#include "standin/host_internal.h"

namespace {

constexpr int KindCount = scn::kFaultCallCount;
int counts[KindCount];
std::set<int> failing[KindCount];
std::map<int, uint32_t> shortWrites;  // WriteFile number -> bytes it writes

}  // namespace

namespace host {

void FailCall(Call kind, int k) { failing[static_cast<int>(kind)].insert(k); }

void ShortWrite(int k, uint32_t bytes) { shortWrites[k] = bytes; }

int CallCount(Call kind) { return counts[static_cast<int>(kind)]; }


}  // namespace host

namespace host::detail {

bool CallFails(Call kind) {
  int i = static_cast<int>(kind);
  counts[i]++;
  return failing[i].count(counts[i]) != 0;
}

bool WriteIsShort(uint32_t& bytes) {
  auto hit = shortWrites.find(counts[static_cast<int>(Call::Write)]);
  if (hit == shortWrites.end()) return false;
  bytes = hit->second;
  return true;
}

void ResetFaults() {
  for (int i = 0; i < KindCount; i++) {
    counts[i] = 0;
    failing[i].clear();
  }
  shortWrites.clear();
}

}  // namespace host::detail
