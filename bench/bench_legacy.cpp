// Speed of the legacy decoders: the builder's shrink, reduce and implode encoders make the
// streams, our Unshrink, Unreduce and Explode decode them (host build, memory to memory:
// the stream from a buffer, the output only counted, CRC on). Shrunk and imploded entries are
// also timed with `unzip -p` on an archive holding the same stream (the program's start
// included, which is small beside a few MB). Prints MB/s of output.
// Usage: bench_legacy [FILE...]; without files it takes a few MB of text (headers under
// /usr/include) and of programs (/usr/bin).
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

#include "builder/encoders.h"
#include "builder/zipwriter.h"
#include "decode/decoders.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr size_t SampleSize = 8u << 20;
constexpr int Rounds = 5;

Bytes ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Method {
  const char* name;
  uint16_t method;
  uint16_t flags;
  bool unzipReads;  // Info-ZIP's unzip decodes it (it has no reduce decoder here)
};

const Method Methods[] = {
    {"shrink", 1, 0, true},          {"reduce1", 2, 0, false},        {"reduce4", 5, 0, false},
    {"implode-4k2t", 6, 0, true},    {"implode-8k2t", 6, 2, true},    {"implode-4k3t", 6, 4, true},
    {"implode-8k3t", 6, 6, true},
};

Bytes Encode(const Method& m, const Bytes& data) {
  if (m.method == 1) return encoders::Shrink(data);
  if (m.method == 6) return encoders::Implode(data, m.flags);
  return encoders::Reduce(data, m.method - 1);
}

// One decode by our decoder of the method; false unless it ended complete with the right CRC.
bool OursOnce(const Bytes& stream, const DecodeJob& job, uint32_t crc) {
  memdecode::Result r = memdecode::Decode(job, stream.data(), stream.size(), nullptr);
  return r.code == UnwindDone && r.crc == crc;
}

bool UnzipOnce(const std::string& archive) {
  std::string command = "unzip -qq -p '" + archive + "' > /dev/null";
  return std::system(command.c_str()) == 0;
}

void Run(const std::string& name, const Bytes& data, const std::string& folder) {
  uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());
  double mb = (double)data.size() / 1e6;
  for (const Method& m : Methods) {
    Bytes stream = Encode(m, data);
    DecodeJob job = {m.method, m.flags, (uint32_t)stream.size(), (uint32_t)data.size()};

    std::string archive = folder + "/bench.zip";
    if (m.unzipReads) {
      zipwriter::Entry z;
      z.name = "data.bin";
      z.method = m.method;
      z.flags = m.flags;
      z.crc = crc;
      z.uncompressedSize = (uint32_t)data.size();
      z.data = stream;
      z.versionNeeded = 10;
      WriteAll(archive, zipwriter::Write({}, {z}));
    }

    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < Rounds; r++) {
      auto t = std::chrono::steady_clock::now();
      if (!OursOnce(stream, job, crc)) {
        std::printf("%-7s %-13s our decoder failed\n", name.c_str(), m.name);
        break;
      }
      ours = std::min(ours, Seconds(t));
      if (!m.unzipReads) continue;
      t = std::chrono::steady_clock::now();
      if (!UnzipOnce(archive)) {
        std::printf("%-7s %-13s unzip failed\n", name.c_str(), m.name);
        break;
      }
      theirs = std::min(theirs, Seconds(t));
    }
    std::printf("%-7s %-13s %6.2f MB -> %6.2f MB   ours %7.1f MB/s", name.c_str(), m.name, mb,
                (double)stream.size() / 1e6, mb / ours);
    if (m.unzipReads) std::printf("   unzip -p %7.1f MB/s   ours/unzip %.2f", mb / theirs, theirs / ours);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (fs::temp_directory_path() / "korvalin-bench-legacy-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;

  std::printf("best of %d rounds, streams from the builder's encoders, MB/s of output\n", Rounds);
  if (argc > 1) {
    for (int i = 1; i < argc; i++) Run(fs::path(argv[i]).filename().string(), ReadAll(argv[i]), folder);
  } else {
    Run("text", Gather("/usr/include", {".h", ".hpp", ".txt"}, SampleSize), folder);
    Run("binary", Gather("/usr/bin", {}, SampleSize), folder);
  }
  fs::remove_all(folder);
  return 0;
}
