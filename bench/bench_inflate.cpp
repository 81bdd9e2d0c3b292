// Inflate speed against zlib: the same raw deflate streams decoded by our Inflate (host
// build, memory to memory: the stream from a buffer, the output window's pieces only
// counted, CRC on) and by zlib's inflate with crc32 over the same 32 KB steps.
// Prints MB/s of output for each and the ratio. Usage: bench_inflate [FILE...]; without
// files it gathers a few MB of text (headers under /usr/include) and of programs (/usr/bin).
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "tests/support/raw_deflate.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr size_t SampleSize = 8u << 20;
constexpr int Rounds = 5;

Bytes ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Regular files below `root` whose names end in one of `suffixes` (any when empty),
// concatenated in name order up to `size` bytes.
Bytes Gather(const fs::path& root, const std::vector<std::string>& suffixes, size_t size) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string name = it->path().string();
    bool match = suffixes.empty();
    for (const std::string& s : suffixes) match = match || name.ends_with(s);
    if (match) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const fs::path& p : files) {
    if (out.size() >= size) break;
    Bytes b = ReadAll(p);
    out.insert(out.end(), b.begin(), b.end());
  }
  if (out.size() > size) out.resize(size);
  return out;
}

Bytes Deflate(const Bytes& in, int level) { return decodetest::RawDeflate(in, level, 8); }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One decode through Inflate; false when it did not end complete with the right CRC.
bool OursOnce(const Bytes& stream, const DecodeJob& job, uint32_t crc) {
  memdecode::Result r = memdecode::Decode(job, stream.data(), stream.size(), nullptr);
  return r.code == UnwindDone && r.crc == crc;
}

bool ZlibOnce(const Bytes& stream, uint32_t crc) {
  static uint8_t window[32768];
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = (uInt)stream.size();
  uLong c = crc32(0, nullptr, 0);
  int rc;
  do {
    z.next_out = window;
    z.avail_out = sizeof window;
    rc = inflate(&z, Z_NO_FLUSH);
    c = crc32(c, window, (uInt)(sizeof window - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END && c == crc;
}

void Run(const std::string& name, const Bytes& data) {
  Bytes stream = Deflate(data, 6);
  DecodeJob job = {MethodDeflated, 0, (uint32_t)stream.size(), (uint32_t)data.size()};
  uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());

  double ours = 1e9, theirs = 1e9;
  for (int r = 0; r < Rounds; r++) {
    auto t = std::chrono::steady_clock::now();
    if (!OursOnce(stream, job, crc)) {
      std::printf("%s: our Inflate failed\n", name.c_str());
      return;
    }
    ours = std::min(ours, Seconds(t));
    t = std::chrono::steady_clock::now();
    if (!ZlibOnce(stream, crc)) {
      std::printf("%s: zlib failed\n", name.c_str());
      return;
    }
    theirs = std::min(theirs, Seconds(t));
  }
  double mb = (double)data.size() / 1e6;
  std::printf("%-8s %7.2f MB -> %6.2f MB   ours %7.1f MB/s   zlib %7.1f MB/s   ours/zlib %.2f\n", name.c_str(), mb,
              (double)stream.size() / 1e6, mb / ours, mb / theirs, theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("best of %d rounds, zlib level 6 streams, MB/s of output\n", Rounds);
  if (argc > 1) {
    for (int i = 1; i < argc; i++) Run(fs::path(argv[i]).filename().string(), ReadAll(argv[i]));
  } else {
    Run("text", Gather("/usr/include", {".h", ".hpp", ".txt"}, SampleSize));
    Run("binary", Gather("/usr/bin", {}, SampleSize));
  }
  return 0;
}
