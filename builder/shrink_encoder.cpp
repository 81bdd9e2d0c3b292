// Shrink (ZIP method 1): LZW whose dictionary the encoder keeps in step with the reader's.
//
// The reader assigns a new code on every code after the first, to the string of the previous
// code plus the first byte of the current one, at the lowest free code. The encoder makes the
// same entry at the same moment: before matching at a position, it adds "previous code + next
// input byte", so the KwKwK case (a code used in the very step that creates it) falls out of the
// trie walk. Widths grow only by the control sequence 256,1, sent just before a code that needs
// the wider field. A reader may refuse a code that finds no free code for its entry, so the
// encoder sends a partial clear (256,2) as soon as the last free code has been taken; the
// clear keeps every string that longer ones build on and frees the rest for new strings.
#include <cstddef>

#include "builder/encoder_bit_writer.h"
#include "builder/encoders.h"

namespace encoders {
namespace {

constexpr int kCodeCount = 8192;
constexpr int kFirstFree = 257;
constexpr int kControl = 256;
constexpr int kMaxWidth = 13;
constexpr int16_t kFree = -1;

struct Dictionary {
  std::vector<uint16_t> child = std::vector<uint16_t>(kCodeCount * 256, 0);  // 0: none
  int16_t parent[kCodeCount];
  uint8_t lastByte[kCodeCount];
  std::vector<uint16_t> freeCodes;  // ascending; the reader always takes the lowest
  size_t nextFree = 0;

  Dictionary() {
    for (int code = 0; code < kCodeCount; ++code) parent[code] = kFree;
    for (int code = kFirstFree; code < kCodeCount; ++code) freeCodes.push_back(code);
  }

  bool Full() const { return nextFree == freeCodes.size(); }

  // The entry the reader makes when it reads the code after `prefix`. The same string may
  // already have a code (after a shortened match); the reader does not know that and assigns
  // a second one, so the encoder does too but keeps matching through the first.
  void Add(int prefix, uint8_t byte) {
    if (Full()) return;
    int code = freeCodes[nextFree++];
    parent[code] = static_cast<int16_t>(prefix);
    lastByte[code] = byte;
    uint16_t& link = child[prefix * 256 + byte];
    if (link == 0) link = static_cast<uint16_t>(code);
  }

  // Frees every code from 257 on that no other code has as its prefix.
  void PartialClear() {
    bool isPrefix[kCodeCount] = {};
    for (int code = kFirstFree; code < kCodeCount; ++code)
      if (parent[code] != kFree) isPrefix[parent[code]] = true;
    freeCodes.clear();
    nextFree = 0;
    for (int code = kFirstFree; code < kCodeCount; ++code) {
      if (parent[code] != kFree && !isPrefix[code]) {
        uint16_t& link = child[parent[code] * 256 + lastByte[code]];
        if (link == code) link = 0;
        parent[code] = kFree;
      }
      if (parent[code] == kFree) freeCodes.push_back(code);
    }
  }
};

class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : bits_(out) {}

  void Code(int code) {
    if (code >= (1 << width_)) {  // never more than one step: codes are handed out one by one
      bits_.Put(kControl, width_);
      bits_.Put(1, width_);
      ++width_;
    }
    bits_.Put(code, width_);
  }

  void PartialClear() {
    bits_.Put(kControl, width_);
    bits_.Put(2, width_);
  }

  void Flush() { bits_.Flush(); }

 private:
  BitWriter bits_;
  int width_ = 9;
};

static_assert((1 << kMaxWidth) == kCodeCount);

}  // namespace

std::vector<uint8_t> Shrink(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> out;
  if (input.empty()) return out;
  Dictionary dict;
  CodeWriter writer(out);
  const size_t size = input.size();

  int previous = -1;
  size_t pos = 0;
  while (pos < size) {
    if (previous >= 0) {
      if (dict.Full()) {
        writer.PartialClear();
        dict.PartialClear();
      }
      dict.Add(previous, input[pos]);
    }

    int code = input[pos];
    size_t length = 1;
    // Once this step has taken the last free code, the reader could not make the entry for
    // the next one: the next step starts with a partial clear. The code sent before a clear
    // must survive it, as the reader's next entry extends it, and a longer code might be a
    // leaf that the clear frees; a single byte always survives.
    if (!dict.Full()) {
      while (pos + length < size) {
        uint16_t next = dict.child[code * 256 + input[pos + length]];
        if (next == 0) break;
        code = next;
        ++length;
      }
    }
    writer.Code(code);
    previous = code;
    pos += length;
  }
  writer.Flush();
  return out;
}

}  // namespace encoders
