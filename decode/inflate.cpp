// Inflate: method 8, a deflate stream of stored, fixed and dynamic blocks.
#include "decode/bitinput.h"
#include "decode/decoders.h"
#include "decode/inflate_blocks.h"
#include "decode/unwind.h"
#include "decode/window.h"

void Inflate(const DecodeJob* job) {
  // Reaching the declared size does not end the entry: the stream says where it ends.
  BeginOutput((int)job->uncompressedSize, 0);
  int final;
  do {
    final = (int)GetBits(1);
    switch (GetBits(2)) {
      case 0: InflateStored(); break;
      case 1: InflateFixed(); break;
      case 2: InflateDynamic(); break;
      default: Unwind(UnwindCorrupt);
    }
  } while (!final);

  // Complete only with exactly the declared output and at most the filling bits of the
  // last byte left: a further whole byte of data is damage.
  if (window.windowCapacity == 0 && window.outputLeft == 0) {
    bitInput.endOfInputCode = UnwindDone;
    GetBits(8);
  }
  Unwind(UnwindCorrupt);
}
