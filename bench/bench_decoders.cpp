// The decoders in one process, on the entries of the benchmark archives: our Inflate against
// zlib's inflate + crc32 and libdeflate (decompression + its crc32) on the same deflate
// streams, our Explode, Unshrink and Unreduce on theirs, and our CRC-32 against the
// byte-at-a-time table loop. Ours read the data from the archive file and write to the null
// device through the stand-in, as the extractor does; zlib and libdeflate get the data in
// memory. Throughput is in bytes of output.
//
// usage: bench_decoders --archive KIND=PATH... [--limit MB] [MODE] [benchmark options]
//   --limit MB: a fixed sample of each archive's entries, about MB megabytes of output
//   KIND: deflate, zip9 (method 8 entries), shrink, reduce1..reduce4, implode
//   MODE: none, Google Benchmark runs every benchmark;
//         --once NAME runs benchmark NAME once (for callgrind: collect RunOnce);
//         --check decodes every entry with ours once, checks each CRC and counts the heap
//         allocations made while decoding; prints "entries N failed N allocations N";
//         --pairs N A B runs benchmarks A and B by turns, N times each, and prints the median
//         of the N ratios time(B) / time(A) with each one's median MB/s: "A B ratio MBA MBB".
#include <libdeflate.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/archive_entries.h"
#include "bench/our_decoders.h"
#include "decode/crc.h"

namespace {

using bench::ArchiveEntry;
using Entries = std::vector<const ArchiveEntry*>;

struct Source {
  std::string kind;
  bench::Archive archive;
  Entries entries;  // the entries its decoders take
  uint64_t bytes = 0;
  std::vector<uint8_t> output;  // libdeflate's, as large as the largest entry
};

std::vector<Source*> sources;
std::map<std::string, std::function<uint64_t()>> runs;  // benchmark name -> one pass, its output bytes

// ---- one pass of each decoder over its entries --------------------------------------------

uint64_t PassOurs(const Source& s) {
  for (const ArchiveEntry* e : s.entries) {
    if (!bench::DecodeWithOurs(*e)) {
      std::fprintf(stderr, "%s: our decoder failed on %s\n", s.archive.path.c_str(), e->name.c_str());
      std::exit(1);
    }
  }
  return s.bytes;
}

uint64_t PassZlib(const Source& s) {
  static uint8_t window[32768];
  z_stream z{};
  inflateInit2(&z, -15);
  for (const ArchiveEntry* e : s.entries) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(e->compressed.data());
    z.avail_in = (uInt)e->compressed.size();
    uLong crc = crc32(0, nullptr, 0);
    int rc;
    do {
      z.next_out = window;
      z.avail_out = sizeof window;
      rc = inflate(&z, Z_NO_FLUSH);
      crc = crc32(crc, window, (uInt)(sizeof window - z.avail_out));
    } while (rc == Z_OK);
    if (rc != Z_STREAM_END || crc != e->central.crc) {
      std::fprintf(stderr, "zlib failed on %s\n", e->name.c_str());
      std::exit(1);
    }
  }
  inflateEnd(&z);
  return s.bytes;
}

uint64_t PassLibdeflate(Source& s) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t>& out = s.output;
  for (const ArchiveEntry* e : s.entries) {
    size_t n = 0;
    libdeflate_result rc = libdeflate_deflate_decompress(d, e->compressed.data(), e->compressed.size(), out.data(),
                                                         out.size(), &n);
    if (rc != LIBDEFLATE_SUCCESS || libdeflate_crc32(0, out.data(), n) != e->central.crc) {
      std::fprintf(stderr, "libdeflate failed on %s\n", e->name.c_str());
      std::exit(1);
    }
  }
  return s.bytes;
}

// CRC-32 over the compressed data of the deflate entries (any bytes do), in 32 KB steps as
// the output window folds them.
const std::vector<uint8_t>& CrcData() {
  static std::vector<uint8_t> data;
  if (data.empty()) {
    for (const Source* s : sources) {
      for (const ArchiveEntry* e : s->entries) {
        if (data.size() >= (16u << 20)) break;
        data.insert(data.end(), e->compressed.begin(), e->compressed.end());
      }
    }
    if (data.empty()) data.assign(16u << 20, 0x5A);
  }
  return data;
}

template <typename Fold>
uint64_t PassCrc(Fold fold) {
  const std::vector<uint8_t>& data = CrcData();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < data.size(); i += 32768) {
    size_t n = data.size() - i < 32768 ? data.size() - i : 32768;
    c = fold(c, data.data() + i, (int)n);
  }
  benchmark::DoNotOptimize(c);
  return data.size();
}

uint32_t FoldSliced(uint32_t c, const uint8_t* p, int n) {
  crcRegister = c;
  CrcFold(p, n);
  return crcRegister;
}

uint32_t FoldBytewise(uint32_t c, const uint8_t* p, int n) {
  for (int i = 0; i < n; i++) c = (c >> 8) ^ crcTable[(c ^ p[i]) & 0xFF];
  return c;
}

uint32_t FoldZlib(uint32_t c, const uint8_t* p, int n) { return ~(uint32_t)crc32(~c, p, (uInt)n); }

// The one function callgrind collects in: a pass of the named benchmark.
__attribute__((noinline)) uint64_t RunOnce(const std::function<uint64_t()>& pass) { return pass(); }

void Register(const std::string& name, std::function<uint64_t()> pass) {
  runs[name] = pass;
  benchmark::RegisterBenchmark(name.c_str(), [pass](benchmark::State& st) {
    uint64_t bytes = 0;
    for (auto _ : st) bytes += RunOnce(pass);
    st.SetBytesProcessed((int64_t)bytes);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A spread of entries up to about `limit` bytes of output, the same every run: entries in a
// fixed shuffled order, none larger than a quarter of the limit.
Entries Sample(const Entries& all, uint64_t limit) {
  Entries order = all;
  uint32_t seed = 12345;
  for (size_t i = order.size(); i > 1; i--) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[i - 1], order[(seed >> 8) % i]);
  }
  Entries cut;
  uint64_t n = 0;
  for (const ArchiveEntry* e : order) {
    if (n >= limit) break;
    if (e->central.uncompressedSize > limit / 4) continue;
    cut.push_back(e);
    n += e->central.uncompressedSize;
  }
  return cut;
}

std::vector<int> MethodsOf(const std::string& kind) {
  if (kind == "deflate" || kind == "zip9") return {8};
  if (kind == "shrink") return {1};
  if (kind.rfind("reduce", 0) == 0) return {2, 3, 4, 5};
  if (kind == "implode") return {6};
  std::fprintf(stderr, "unknown archive kind %s\n", kind.c_str());
  std::exit(2);
}

const char* DecoderOf(const std::string& kind) {
  if (kind == "shrink") return "unshrink";
  if (kind == "implode") return "explode";
  if (kind.rfind("reduce", 0) == 0) return "unreduce";
  return "inflate";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest = {argv[0]};
  std::string once;
  bool check = false;
  int pairs = 0;
  std::string pairA, pairB;
  double limitMb = 0;
  std::vector<std::pair<std::string, std::string>> archives;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--archive" && i + 1 < argc) {
      std::string v = argv[++i];
      size_t eq = v.find('=');
      if (eq == std::string::npos) return 2;
      archives.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (a == "--once" && i + 1 < argc) {
      once = argv[++i];
    } else if (a == "--limit" && i + 1 < argc) {
      limitMb = std::atof(argv[++i]);
    } else if (a == "--pairs" && i + 3 < argc) {
      pairs = std::atoi(argv[++i]);
      pairA = argv[++i];
      pairB = argv[++i];
    } else if (a == "--check") {
      check = true;
    } else {
      rest.push_back(argv[i]);
    }
  }

  // Every decoder reads the entries' data from memory.
  for (auto& [kind, path] : archives) {
    Source* s = new Source;
    s->kind = kind;
    s->archive = bench::ReadArchiveEntries(path);
    s->entries = bench::EntriesWithMethods(s->archive, MethodsOf(kind));
    if (limitMb > 0) s->entries = Sample(s->entries, (uint64_t)(limitMb * 1e6));
    s->bytes = bench::UncompressedBytes(s->entries);
    bench::LoadData(s->archive);
    if (kind == "deflate" || kind == "zip9") {
      uint32_t largest = 0;
      for (const ArchiveEntry* e : s->entries) largest = std::max(largest, e->central.uncompressedSize);
      s->output.assign(largest, 0);
    }
    sources.push_back(s);
  }
  BuildCrcTable();

  if (check) {
    long entries = 0, failed = 0, allocations = 0;
    for (Source* s : sources) {
      for (const ArchiveEntry* e : s->entries) {
        bench::countingAllocations = true;
        bool ok = bench::DecodeWithOurs(*e);
        bench::countingAllocations = false;
        entries++;
        if (!ok) {
          failed++;
          std::fprintf(stderr, "%s: %s failed\n", s->kind.c_str(), e->name.c_str());
        }
      }
      allocations += bench::allocationsCounted;
      bench::allocationsCounted = 0;
    }
    if (!bench::AllocationsCountable()) allocations = -1;
    std::printf("entries %ld failed %ld allocations %ld\n", entries, failed, allocations);
    return failed ? 1 : 0;
  }

  for (Source* s : sources) {
    std::string base = std::string(DecoderOf(s->kind)) + "/" + s->kind;
    Register(base + "/ours", [s] { return PassOurs(*s); });
    if (s->kind == "deflate" || s->kind == "zip9") {
      Register(base + "/zlib", [s] { return PassZlib(*s); });
      Register(base + "/libdeflate", [s] { return PassLibdeflate(*s); });
    }
  }
  Register("crc32/ours", [] { return PassCrc(FoldSliced); });
  Register("crc32/bytewise", [] { return PassCrc(FoldBytewise); });
  Register("crc32/zlib", [] { return PassCrc(FoldZlib); });

  if (!once.empty()) {
    auto it = runs.find(once);
    if (it == runs.end()) {
      std::fprintf(stderr, "no benchmark %s\n", once.c_str());
      return 2;
    }
    std::printf("%s %llu bytes\n", once.c_str(), (unsigned long long)RunOnce(it->second));
    return 0;
  }

  if (pairs > 0) {
    if (!runs.count(pairA) || !runs.count(pairB)) {
      std::fprintf(stderr, "no benchmark %s or %s\n", pairA.c_str(), pairB.c_str());
      return 2;
    }
    std::vector<double> ratios, timesA, timesB;
    uint64_t bytes = 0;
    auto timed = [](const std::function<uint64_t()>& pass, uint64_t& n) {
      auto t = std::chrono::steady_clock::now();
      n = RunOnce(pass);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    timed(runs[pairA], bytes);  // warm-up of both: files cached, tables built
    timed(runs[pairB], bytes);
    for (int r = 0; r < pairs; r++) {
      double a = timed(runs[pairA], bytes);
      double b = timed(runs[pairB], bytes);
      timesA.push_back(a);
      timesB.push_back(b);
      ratios.push_back(b / a);
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("%s %s %.3f %.1f %.1f\n", pairA.c_str(), pairB.c_str(), median(ratios), bytes / median(timesA) / 1e6,
                bytes / median(timesB) / 1e6);
    return 0;
  }

  int n = (int)rest.size();
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
