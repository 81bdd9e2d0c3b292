// One file, one archive: mksfx --test, --list and --from-zip give the extractor's own verdict
// on archives that other tools might read otherwise, and --from-zip writes only what the
// extractor will take as the other tools do.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"
#include "tests/builder/scratch.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"
#include "tests/support/zip_layout.h"

namespace {

using foreign::Quote;
using mksfxtest::Mksfx;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string Damaged = "the extractor says \"Das Archiv ist beschädigt.\"";

struct ViewCase {
  const char* title;
  std::function<void(const std::string& path)> make;  // writes the archive to check
  std::string test;     // in what --test prints
  std::string list;     // in what --list prints
  std::string fromZip;  // in why --from-zip refuses it; "": it wraps it
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.title; }

void WriteZip(const std::string& path, const std::vector<forged::Entry>& entries, const forged::Options& options = {}) {
  scratch::WriteFile(path, forged::Write({}, entries, options));
}

forged::Entry Inhalt(const std::string& name = "a.txt") { return forged::Stored(name, scratch::Bytes("inhalt")); }

void PythonZip(const std::string& path, const std::string& name) {
  std::string script = "import zipfile, sys\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    z.writestr(sys.argv[2], 'inhalt')\n";
  ASSERT_EQ(foreign::Run("python3 -c " + Quote(script) + " " + Quote(path) + " " + Quote(name)).status, 0);
}

class OneView : public testing::TestWithParam<ViewCase> {};

TEST_P(OneView, TestListAndFromZipGiveTheExtractorsVerdict) {
  scratch::Folder folder;
  std::string in = folder / "in.zip", out = folder / "paket.exe";
  GetParam().make(in);
  foreign::Result test = Mksfx("--test " + Quote(in));
  bool sound = !Contains(GetParam().test, "FAILED") && !Contains(GetParam().test, "fault");
  EXPECT_EQ(test.status, sound ? 0 : 1) << test.output;
  EXPECT_TRUE(Contains(test.output, GetParam().test)) << test.output;
  foreign::Result list = Mksfx("--list " + Quote(in));
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(Contains(list.output, GetParam().list)) << list.output;
  foreign::Result wrap = Mksfx("-q --stub " + Quote(mksfxtest::FakeStub(folder)) + " --from-zip " + Quote(in) +
                               " -o " + Quote(out));
  if (!GetParam().fromZip.empty()) {
    EXPECT_EQ(wrap.status, 1) << wrap.output;
    EXPECT_TRUE(Contains(wrap.output, GetParam().fromZip)) << wrap.output;
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_EQ(wrap.status, 0) << wrap.output;
  // The names unzip shows, in the wrapped file as in the archive wrapped. It reads the
  // wrapped file's code page 850 names into Latin-1 here, which iconv takes to UTF-8.
  EXPECT_EQ(foreign::Run("unzip -Z1 " + Quote(out) + " | iconv -f latin1 -t utf-8").output,
            foreign::Run("unzip -Z1 " + Quote(in)).output);
  EXPECT_TRUE(Contains(Mksfx("--list " + Quote(out)).output, GetParam().list));
  foreign::Result wrapped = Mksfx("--test " + Quote(out));
  EXPECT_EQ(wrapped.status, 0) << wrapped.output;
  EXPECT_TRUE(Contains(wrapped.output, GetParam().test)) << wrapped.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneView,
    testing::Values(
        // The comment length 0x4B50 and a comment that starts 05 06 spell a second end
        // signature inside the end record: the last one, which the other tools read.
        ViewCase{"end_record_straddled",
                 [](const std::string& path) {
                   forged::Options options;
                   options.archiveComment.assign(0x4B50, 'x');
                   options.archiveComment[0] = 5, options.archiveComment[1] = 6;
                   WriteZip(path, {Inhalt()}, options);
                 },
                 "FAILED  (archive): the extractor says \"Das Archiv ist beschädigt.\"",
                 "Refused: the extractor extracts nothing of this archive, the extractor says \"Das Archiv ist beschädigt.\"\n"
                 "Other tools: ",
                 "two end records overlap"},
        ViewCase{"second_end_record_in_the_comment",
                 [](const std::string& path) {
                   std::vector<uint8_t> plain = forged::Write({}, {Inhalt()});
                   forged::Options options;
                   options.archiveComment.assign(plain.end() - EndRecordSize, plain.end());
                   WriteZip(path, {Inhalt()}, options);
                 },
                 "FAILED  (archive): the extractor says \"Das Archiv ist beschädigt.\"",
                 "Refused: the extractor extracts nothing of this archive",
                 "the extractor does not read the archive as other tools do: the extractor says \"Das Archiv ist beschädigt.\""},
        ViewCase{"thirty_records_one_local_header",
                 [](const std::string& path) {
                   std::vector<forged::Entry> entries(30, Inhalt());
                   for (size_t i = 1; i < entries.size(); i++) {
                     entries[i].omitLocal = true;
                     entries[i].centralOffsetOverride = 0;
                   }
                   WriteZip(path, entries);
                 },
                 "29 faults in ", std::string("a.txt (refused: " + Damaged + ")"),
                 ("a.txt: the extractor would not extract it: " + Damaged)},
        ViewCase{"local_name_not_the_central_one",
                 [](const std::string& path) {
                   forged::Entry e = Inhalt();
                   e.localName = "b.txt";
                   WriteZip(path, {e, Inhalt("c.txt")});
                 },
                 ("FAILED  a.txt: " + Damaged), ("a.txt (refused: " + Damaged + ")"),
                 ("a.txt: the extractor would not extract it: " + Damaged)},
        ViewCase{"unicode_path_field",
                 [](const std::string& path) {
                   forged::Entry e = Inhalt("SETUP.EXE");
                   e.centralExtra = kit::UnicodePathField("SETUP.EXE", "liesmich2.txt");
                   WriteZip(path, {e});
                 },
                 "OK      liesmich2.txt\n", "  liesmich2.txt\n", ""},
        // With the UTF-8 flag, unzip, 7-Zip and bsdtar show the flagged name and leave a
        // Unicode path field alone; so does the extractor.
        ViewCase{"utf8_flag_over_a_unicode_path_field",
                 [](const std::string& path) {
                   forged::Entry e = Inhalt("a.txt");
                   e.flags = FlagUtf8;
                   e.centralExtra = kit::UnicodePathField("a.txt", "b.txt");
                   WriteZip(path, {e});
                 },
                 "OK      a.txt\n", "  a.txt\n", ""},
        ViewCase{"utf8_name", [](const std::string& path) { PythonZip(path, "Grüße.txt"); }, "OK      Grüße.txt\n",
                 "  Grüße.txt\n", ""},
        ViewCase{"utf8_name_without_ansi_form", [](const std::string& path) { PythonZip(path, "Pfeil→.txt"); },
                 "FAILED  Pfeil→.txt: the extractor says \"Die Datei kann nicht geschrieben werden.\"",
                 "Pfeil→.txt (refused: the extractor says \"Die Datei kann nicht geschrieben werden.\")",
                 "the name holds \"→\""},
        // A line feed in a name would end mksfx's line and start one of the archive's own.
        // The extractor writes "a_OK      b.txt": --test notes it, --from-zip refuses it.
        ViewCase{"control_characters_in_a_name", [](const std::string& path) { WriteZip(path, {Inhalt("a\nOK      b.txt")}); },
                 "NOTE    a^JOK      b.txt: the name holds a control character", "  a^JOK      b.txt\n",
                 "a^JOK      b.txt: the name holds a control character; the extractor would write it as \"a_OK      b.txt\""},
        // Python's zipfile with force_zip64: Zip64's markers and field in the local header,
        // plain sizes in the central record, which unzip and 7-Zip read.
        ViewCase{"zip64_markers_in_the_local_header",
                 [](const std::string& path) {
                   std::string script = "import zipfile, sys\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                        "    with z.open('a.txt', 'w', force_zip64=True) as f: f.write(b'inhalt')\n";
                   ASSERT_EQ(foreign::Run("python3 -c " + Quote(script) + " " + Quote(path)).status, 0);
                 },
                 "OK      a.txt\n", "  a.txt\n", ""},
        // Info-ZIP's zip writing to a pipe: a Zip64 data descriptor behind the data.
        ViewCase{"zip64_descriptor",
                 [](const std::string& path) {
                   ASSERT_EQ(foreign::Run("echo hi | zip -q - - | cat > " + Quote(path)).status, 0);
                 },
                 "FAILED  (archive): the extractor says \"Data-Descriptor nicht gefunden.\"",
                 "Refused: the extractor extracts nothing of this archive, the extractor says \"Data-Descriptor nicht gefunden.\"",
                 "Data-Descriptor nicht gefunden."}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.title); });

}  // namespace
