// The signature scanner over byte patterns, chunk borders and the end of the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "decode/crc.h"
#include "extract/scan/archive.h"
#include "extract/scan/records.h"
#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/extract/drive_test.h"

namespace {

// Each test writes its bytes to a real file below the fixture's root and opens it as C:\a.bin;
// state.archiveFile is the handle that the seek, the scan and the later reads share, so the file
// position carries over from one to the next.
class Scanner : public DriveTest {
 protected:
  void Open(const std::string& bytes) {
    if (state.archiveFile) CloseHandle(state.archiveFile);
    std::FILE* f = std::fopen((root / "c/a.bin").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    state.archiveFile = CreateFileA("C:\\a.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(state.archiveFile, INVALID_HANDLE_VALUE);
  }
  // Scans from a nonzero origin (so the image check stays out of it) and returns the
  // distance and the four bytes the next read yields.
  int Scan(const std::string& bytes, int kind1, int kind2, std::string* next = nullptr) {
    // The '#' takes file offset 0, so the scan starts at offset 1 and the returned distance counts
    // from the first character of `bytes`.
    Open("#" + bytes);
    SeekArchive(1, 0);
    int d = FindSignature(1, kind1, kind2, "nicht gefunden");
    // Reading straight after the scan, without a seek, shows that the file position was left on
    // the "P".
    if (d >= 0 && next) {
      char sig[SignatureSize];
      ReadArchive(sig, SignatureSize);
      *next = std::string(sig, SignatureSize);
    }
    return d;
  }
};

TEST_F(Scanner, Patterns) {
  struct {
    std::string bytes;
    int kind1, kind2, distance;
  } cases[] = {
      {"PK\x03\x04", KindLocal, KindEnd, 0},
      {"xxPK\x05\x06", KindLocal, KindEnd, 2},
      {"PPK\x03\x04", KindLocal, KindEnd, 1},
      {"PK\x03PK\x03\x04", KindLocal, KindEnd, 3},
      {"PKPK\x01\x02", KindCentral, KindLocal, 2},
      {"PK\x01\x04PK\x03\x02PK\x03\x04", KindCentral, KindLocal, 8},
      {"PK\x05PK\x05\x06", KindLocal, KindEnd, 3},
      {"PK\x03\x03PK\x01\x02", KindCentral, KindLocal, 4},
  };
  for (auto& c : cases) {
    std::string next;
    // In the sixth case "PK\x01\x04" and "PK\x03\x02" each mix the last bytes of two kinds, so
    // both are passed over and the match is at 4 + 4 = 8.
    EXPECT_EQ(Scan(c.bytes, c.kind1, c.kind2, &next), c.distance) << testing::PrintToString(c.bytes);
    EXPECT_EQ(next.substr(0, 2), "PK");
  }
}

TEST_F(Scanner, StraddlingAChunkBorderLandsOnTheP) {
  // The origin byte '#' plus 1023 filler bytes: "P" is the last byte of the first chunk.
  for (int offset : {1020, 1021, 1022, 1023, 1024, 2047, 5000}) {
    std::string bytes(offset, 'x');
    bytes += "PK\x03\x04rest";
    std::string next;
    EXPECT_EQ(Scan(bytes, KindLocal, KindEnd, &next), offset);
    EXPECT_EQ(next, std::string("PK\x03\x04"));
  }
}

TEST_F(Scanner, EndOfFile) {
  EXPECT_EQ(Scan(std::string(3000, 'x') + "PK\x03\x04", KindLocal, KindEnd), 3000) << "signature ends at the last byte";
  EXPECT_EQ(state.aborted, 0);
  EXPECT_EQ(Scan("xxxPK\x03", KindLocal, KindEnd), -2);
  EXPECT_EQ(state.aborted, 1);
  ASSERT_FALSE(host::Transcript().empty());
  EXPECT_EQ(host::Transcript().back(), "box Fehler \"nicht gefunden\" ok error -> ok");
  // Neither Open nor Scan clears the flag, so the test does it before the next scan.
  state.aborted = 0;
  EXPECT_EQ(Scan("", KindLocal, KindEnd), -2);
}

TEST_F(Scanner, ReadsAreExactAndFailuresReported) {
  Open("0123456789");
  char buffer[16];
  EXPECT_EQ(ReadArchive(buffer, 0), 1);
  EXPECT_EQ(ReadArchive(buffer, 4), 1);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(state.aborted, 0);
  // Four of the ten bytes are consumed, so six remain and a request for seven falls short.
  EXPECT_EQ(ReadArchive(buffer, 7), 0) << "a short read is a failure";
  EXPECT_EQ(state.aborted, 1);
  // The literal is split because the "d" would otherwise be taken as another digit of the hex
  // escape.
  EXPECT_EQ(host::Transcript().back(), "box Fehler \"Das Archiv ist besch\xC3\xA4" "digt.\" ok error -> ok");
}

TEST_F(Scanner, OneReadPerKilobyte) {
  std::string bytes(10 * 1024 - 1, 'x');
  bytes += "PK\x03\x04";
  int reads = host::CallCount(host::Call::Read);
  int seeks = host::CallCount(host::Call::Seek);
  EXPECT_EQ(Scan(bytes, KindLocal, KindEnd), 10 * 1024 - 1);
  // Ten full chunks end with the "P" at offset 10239, and the eleventh read brings the remaining
  // three bytes. Scan gets no `next` here, as its ReadArchive would count too.
  EXPECT_EQ(host::CallCount(host::Call::Read) - reads, 11);
  EXPECT_EQ(host::CallCount(host::Call::Seek) - seeks, 1 + 1);   // the test's own seek, then one back
}

}  // namespace
