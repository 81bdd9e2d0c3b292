/*
 * Builds byte buffers for encoder tests from seeded pseudo-random generators and a few fixture
 * files. Each generator starts its own Random from the seed; Prose, ProgramLike and Runs append
 * chunks until the asked size is reached, then cut off the excess. The order and number of draws
 * decide the bytes, so an added or removed draw changes what follows it. All gathers the results
 * in one list on its first call and returns that same list afterwards.
 */
#include "tests/encoders/sample_inputs.h"

#include <fstream>
#include <iterator>

namespace samples {
namespace {

// A 32-bit xorshift generator. The state must not be zero, since zero shifts and xors to zero and
// the stream would stay there.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }
};

// Order matters: Prose favours the front of the table. Adding or moving words changes the output
// of Prose and ProgramLike.
const char* const kWords[] = {
    "the",
    "of",
    "and",
    "to",
    "a",
    "in",
    "that",
    "is",
    "was",
    "he",
    "for",
    "it",
    "with",
    "as",
    "his",
    "on",
    "be",
    "at",
    "by",
    "had",
    "not",
    "are",
    "but",
    "from",
    "or",
    "have",
    "an",
    "they",
    "which",
    "one",
    "you",
    "were",
    "her",
    "all",
    "she",
    "there",
    "would",
    "their",
    "we",
    "him",
    "been",
    "has",
    "when",
    "who",
    "will",
    "more",
    "no",
    "if",
    "out",
    "so",
    "said",
    "what",
    "archive",
    "extract",
    "folder",
    "program",
    "setup",
    "window",
    "message",
    "destination",
    "Datei",
    "Ordner",
    "wird",
    "entpackt",
    "bitte",
    "warten",
    "compression",
    "dictionary",
    "Korvalin",
    "Windows",
    "installer",
    "version",
    "license",
    "agreement",
    "copyright",
    "software",
    "documentation",
    "between",
    "through",
    "because",
    "however",
    "nevertheless",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

}  // namespace

std::vector<uint8_t> Prose(size_t size, uint32_t seed) {
  // The low bit keeps the state from being zero. An even seed therefore gives the same stream as
  // the odd one after it: 2 and 3 both start at 3.
  Random random{seed | 1};
  std::vector<uint8_t> out;
  bool capital = true;
  size_t lineLength = 0;
  while (out.size() < size) {
    // Skewed choice: low indexes (common words) come up far more often.
    size_t index = random.Below(static_cast<uint32_t>(kWordCount));
    // With 82 words, draws of 40 and 41 give 40 * 41 / 82 = 20, and even 81 and 81 give 80, so the
    // index stays inside the table.
    index = index * random.Below(static_cast<uint32_t>(kWordCount)) / kWordCount;
    std::string word = kWords[index];
    if (capital && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
    capital = false;
    out.insert(out.end(), word.begin(), word.end());
    lineLength += word.size();
    uint32_t mark = random.Below(20);
    if (mark == 0) {
      out.push_back('.');
      capital = true;
    } else if (mark == 1) {
      out.push_back(',');
    }
    // The limit, 60 to 74, is drawn anew after each word, and lineLength leaves out the marks. The
    // line break takes the place of the space.
    if (lineLength > 60 + random.Below(15)) {
      out.push_back('\r');
      out.push_back('\n');
      lineLength = 0;
    } else {
      out.push_back(' ');
      ++lineLength;
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> ProgramLike(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> out;
  const uint8_t opcodes[] = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x89, 0x45, 0xFC, 0xE8, 0xC3,
                             0x50, 0x51, 0x6A, 0x00, 0xFF, 0x15, 0x74, 0x75, 0x90, 0x33};
  // Lives outside the loop so that a later table goes on rising from where the last one stopped.
  uint32_t address = 0x00401000;
  while (out.size() < size) {
    switch (random.Below(4)) {
      case 0:  // code: a small alphabet with repeated idioms
        for (int i = 0, n = 8 + random.Below(40); i < n; ++i)
          out.push_back(opcodes[random.Below(20)]);
        break;
      case 1:  // a table of rising addresses
        for (int i = 0, n = 4 + random.Below(16); i < n; ++i) {
          address += 4 + random.Below(64);
          // Low byte first: 0x00401004 goes out as 04 10 40 00.
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(address >> (8 * b)));
        }
        break;
      case 2:  // padding
        out.insert(out.end(), 1 + random.Below(64), random.Below(2) ? 0x00 : 0xCC);
        break;
      default: {  // a NUL-terminated name
        const char* word = kWords[random.Below(static_cast<uint32_t>(kWordCount))];
        while (*word) out.push_back(static_cast<uint8_t>(*word++));
        out.push_back(0);
      }
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random.Next() >> 24);
  return out;
}

std::vector<uint8_t> Runs(size_t size, uint32_t seed) {
  Random random{seed | 1};
  std::vector<uint8_t> out;
  while (out.size() < size) {
    uint32_t pick = random.Below(4);
    uint8_t value = pick == 0 ? 0 : pick == 1 ? 144 : static_cast<uint8_t>(random.Next());
    uint32_t kind = random.Below(3);
    // Lengths are 1 to 3, 4 to 403 or 1000 to 5999. Neighbours that draw the same value join into
    // a longer run.
    size_t length = kind == 0   ? 1 + random.Below(3)
                    : kind == 1 ? 4 + random.Below(400)
                                : 1000 + random.Below(5000);
    out.insert(out.end(), length, value);
  }
  out.resize(size);
  return out;
}

const std::vector<Input>& All() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> list;
    list.push_back({"empty", {}});
    list.push_back({"one byte", {'K'}});
    list.push_back({"one escape byte", {144}});
    list.push_back({"text 64 KB", Prose(65536, 1)});
    list.push_back({"program-like 100 KB", ProgramLike(100000, 2)});
    list.push_back({"noise 64 KB", Noise(65536, 3)});
    // Starts with zeros on purpose: reduce may reach back before the first byte.
    std::vector<uint8_t> runs(3000, 0);
    std::vector<uint8_t> more = Runs(200000, 4);
    runs.insert(runs.end(), more.begin(), more.end());
    list.push_back({"runs 200 KB", std::move(runs)});
    std::vector<uint8_t> everyByte;
    for (int round = 0; round < 64; ++round)
      for (int b = 0; b < 256; ++b) {
        everyByte.push_back(static_cast<uint8_t>(b));
        // Puts 144 behind 16 of the 256 values in each round, so sixteen rounds cover them all.
        // Round 0 takes 0, 16 and so on up to 240, with 144 itself among them, which makes a pair.
        if (b % 16 == round % 16) everyByte.push_back(144);
      }
    list.push_back({"every byte value", std::move(everyByte)});
    std::vector<uint8_t> exe = Fixture("legacy/sharpcompress/test.exe");
    // A missing fixture drops its sample instead of adding a second empty one, so later positions
    // in the list can shift.
    if (!exe.empty()) list.push_back({"test.exe", std::move(exe)});
    std::vector<uint8_t> jpg = Fixture("legacy/sharpcompress/test.jpg");
    if (!jpg.empty()) list.push_back({"test.jpg", std::move(jpg)});
    // About 3 MB in 64 KB pieces of changing kind: dictionaries fill, clear and refill.
    std::vector<uint8_t> mix;
    // 3u << 20 is 3145728 bytes, exactly 48 pieces of 65536. The piece number also moves the seed,
    // so pieces of one kind differ.
    for (uint32_t piece = 0; mix.size() < 3u << 20; ++piece) {
      std::vector<uint8_t> part;
      switch (piece % 5) {
        case 0:
        case 3:
          part = Prose(65536, 100 + piece);
          break;
        case 1:
          part = ProgramLike(65536, 100 + piece);
          break;
        case 2:
          part = Runs(65536, 100 + piece);
          break;
        default:
          part = Noise(65536, 100 + piece);
      }
      mix.insert(mix.end(), part.begin(), part.end());
    }
    list.push_back({"mix 3 MB", std::move(mix)});
    return list;
  }();
  return inputs;
}

std::vector<uint8_t> Fixture(const std::string& relativePath) {
  std::ifstream file(std::string(KORVALIN_FIXTURES) + "/" + relativePath, std::ios::binary);
  if (!file) return {};
  // The iterators do not convert to uint8_t, so the braces pick the range constructor, not a list
  // of two bytes.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace samples
