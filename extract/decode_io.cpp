// The decoders' input and output in the extractor: the entry's data from the archive file,
// its output into the file being written, with the progress count, the bar and a pass of
// the message pump after every piece.
#include "decode/stream.h"
#include "decode/unwind.h"
#include "extract/scan/archive.h"
#include "extract/scan/state.h"
#include "ui/progress.h"

// A failed read leaves the decoder by Unwind itself: an entry is being written.
void ReadCompressed(uint8_t* buffer, int count) { ReadArchive(buffer, count); }

void WriteDecoded(const uint8_t* bytes, int count) {
  DWORD written = 0;
  if (!WriteFile(state.outputFile, bytes, (DWORD)count, &written, nullptr) || written != (DWORD)count) {
    Unwind(UnwindWriteFailed);
  }
  state.doneBytes += (DWORD)count;
  UpdateProgress();
  PumpMessages();
}
