// Names in code page 850 and the names Windows refuses.
#include <gtest/gtest.h>

#include "builder/cp850.h"
#include "builder/entry_names.h"
#include "builder/failure.h"
#include "tests/builder/foreign_readers.h"

namespace {

// Checks two things about names: their conversion between UTF-8 and code page 850, and the rules
// that decide what Windows can create. The upper half of the code page is compared with Python's
// codec, then a table of literal names covers success and refusal. Tables of path components and
// folder paths and a few pairs of names cover the Windows side. The tests share no state, so they
// can run in any order.
TEST(Cp850, UpperHalfAgreesWithPythonsCodec) {
  // The variable fixes Python's output to UTF-8 whatever the locale. write() adds no line feed, so
  // the output can be compared byte for byte.
  foreign::Result python = foreign::Run(
      "PYTHONIOENCODING=utf-8 python3 -c \"import sys; sys.stdout.write(bytes(range(128, 256)).decode('cp850'))\"");
  ASSERT_EQ(python.status, 0);
  std::string upper;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 128; b < 256; b++) upper += (char)b;
  EXPECT_EQ(cp850::ToUtf8(upper), python.output);
  std::string back, missing;
  // Going back from Python's text shows that none of the 128 characters is lost or shares a byte
  // with another.
  ASSERT_TRUE(cp850::FromUtf8(python.output, back, missing));
  EXPECT_EQ(back, upper);
}

// A non-null oem means the conversion must succeed and give exactly these bytes; only with nullptr
// is missing compared.
struct Conversion {
  const char* utf8;
  const char* oem;      // nullptr: refused
  const char* missing;  // what is reported missing
};

class Utf8ToOem : public testing::TestWithParam<Conversion> {};

TEST_P(Utf8ToOem, ConvertsOrNamesTheMissingCharacter) {
  std::string oem, missing;
  bool ok = cp850::FromUtf8(GetParam().utf8, oem, missing);
  if (GetParam().oem) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(oem, GetParam().oem);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(missing, GetParam().missing);
  }
}

// Only the first character without a code page 850 byte is reported, 世 of 世界. Malformed UTF-8 has
// no character to name, so missing stays empty. Literals are split where a hex digit follows an
// escape: "\xE1e" would be read as one escape too large for a char.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToOem,
                         testing::Values(Conversion{"plain/ascii.txt", "plain/ascii.txt", ""},
                                         Conversion{"Größe.txt", "Gr\x94\xE1" "e.txt", ""},
                                         Conversion{"Übersicht/Ärger", "\x9A" "bersicht/\x8E" "rger", ""},
                                         Conversion{"Café ñø", "Caf\x82 \xA4\x9B", ""},
                                         Conversion{"Preis 5€.txt", nullptr, "€"},  // in 1252, not in 850
                                         Conversion{"世界", nullptr, "世"},
                                         Conversion{"a\xC3", nullptr, ""},         // cut-off sequence
                                         Conversion{"a\xC0\xAF", nullptr, ""},     // overlong '/'
                                         Conversion{"\xED\xA0\x80", nullptr, ""}));  // surrogate

TEST(EntryNames, RefusalNamesThePathAndTheCharacter) {
  try {
    entrynames::ToOem("Preis 5€.txt", "src/Preis 5€.txt");
    // FAIL leaves the test at once; without it, a call that throws nothing would pass unnoticed.
    FAIL() << "not refused";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "src/Preis 5€.txt: the name holds \"€\", which code page 850 (the code page of names in the archive) "
                 "cannot represent");
  }
}

struct WindowsCase {
  const char* component;
  bool refused;
};

class WindowsNames : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsNames, RefusesWhatWindowsCannotCreate) {
  // Only whether a problem is reported counts here, not its wording.
  EXPECT_EQ(!entrynames::WindowsProblem(GetParam().component).empty(), GetParam().refused) << GetParam().component;
}

// Device names are refused in any case, with an extension and with a blank before it, as in "nul
// .txt". The byte \xFD is a superscript two in code page 850, which Windows takes as a port digit.
// The whole stem must match, so "console" and "com0" pass.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsNames,
                         testing::Values(WindowsCase{"readme.txt", false}, WindowsCase{".hidden", false},
                                         WindowsCase{"con.txt.bak", true}, WindowsCase{"a:b", true},
                                         WindowsCase{"what?", true}, WindowsCase{"x*", true},
                                         WindowsCase{"back\\slash", true}, WindowsCase{"tab\there", true},
                                         WindowsCase{"dot.", true}, WindowsCase{"blank ", true},
                                         WindowsCase{"NUL", true}, WindowsCase{"nul .txt", true},
                                         WindowsCase{"Aux.c", true}, WindowsCase{"com1", true},
                                         WindowsCase{"LPT9.log", true}, WindowsCase{"com\xFD", true},
                                         WindowsCase{"com0", false}, WindowsCase{"console", false},
                                         WindowsCase{"lpt", false}, WindowsCase{"", true}));

// Read as the extractor reads them: a folder "." is where it stands.
TEST(EntryNames, DotFoldersAreLeftOut) {
  // Only a "." followed by a slash goes: "a/./b" becomes "a/b", but "a/." stays. In ".//x" the
  // second slash is kept, giving "/x".
  const std::pair<const char*, const char*> cases[] = {
      {"./a.txt", "a.txt"},   {"./sub/", "sub/"},     {"./sub/b.txt", "sub/b.txt"}, {"a/./b", "a/b"},
      {"a/././b/", "a/b/"},   {"./", ""},             {"././", ""},                 {".", "."},
      {"a/.", "a/."},         {"../a", "../a"},       {"./.hidden", ".hidden"},     {".//x", "/x"},
      {"plain/name", "plain/name"}, {"/", "/"},       {"", ""},
  };
  for (const auto& [name, stored] : cases) EXPECT_EQ(entrynames::WithoutDotFolders(name), stored) << name;
}

TEST(EntryNames, WindowsFoldsCaseOfLettersWithAccents) {
  EXPECT_EQ(entrynames::SameOnWindows("readme.TXT"), entrynames::SameOnWindows("README.txt"));
  EXPECT_EQ(entrynames::SameOnWindows("\x84rger"), entrynames::SameOnWindows("\x8E" "RGER"));  // ärger, ÄRGER
  // Keeps a key that is the same for every name from passing the two checks above.
  EXPECT_NE(entrynames::SameOnWindows("a"), entrynames::SameOnWindows("b"));
}

}  // namespace
