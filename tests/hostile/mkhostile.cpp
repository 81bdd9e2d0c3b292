// Makes the self-extracting files of the hostile name scenarios, which run natively and
// under Wine: `mkhostile NAME IMAGE OUT [SETUP]` writes IMAGE followed by the archive NAME
// (SETUP is accepted and unused, as by the scenario fixtures). Every entry is stored and
// holds its own stored name, so a listing shows which entry became which file.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"

namespace {

using kit::Bytes;

forged::Entry Named(const std::string& name) {
  if (!name.empty() && name.back() == '/') return forged::Folder(name);
  return forged::Stored(name, Bytes(name.begin(), name.end()));
}

std::vector<forged::Entry> All(const std::vector<std::string>& names) {
  std::vector<forged::Entry> entries;
  for (const std::string& name : names) entries.push_back(Named(name));
  return entries;
}

std::map<std::string, std::vector<forged::Entry>> Fixtures() {
  std::map<std::string, std::vector<forged::Entry>> f;
  // Parent references with both separators, at every depth.
  f["names-dotdot"] = All({"../a.txt", "../../b.txt", "../../../../../../../../c.txt", "x/../d.txt",
                           "x/../../e.txt", "x/y/../../../f.txt", "..\\g.txt", "x\\..\\..\\h.txt",
                           "./i.txt", "x/./j.txt", "../", "x/../"});
  // Names as bsdtar -C dir . writes them, "." folders inside names, and files named ".".
  f["names-current"] = All({"./", "./a.txt", "./sub/", "./sub/b.txt", "sub/./c.txt", "./././d.txt", ".", "e/."});
  // Absolute, drive, UNC and device-namespace names, with either separator.
  f["names-absolute"] = All({"/abs.txt", "//server/share/unc.txt", "\\\\server\\share\\unc2.txt",
                             "C:/drive.txt", "c:rel.txt", "C:\\back.txt", "\\\\?\\C:\\long.txt",
                             "//?/C:/long2.txt", "//./PhysicalDrive0", "\\\\.\\pipe\\x"});
  // Devices, whatever follows them, in every case; the superscript digits are the OEM
  // (code page 850) bytes that become 1252's one, two and three.
  f["names-devices"] = All({"CON", "con.txt", "NUL .txt", "aux.tar.gz", "PRN.", "AUX ", "COM1", "com9.log",
                            "LPT1", "lpt3.x", "COM\xFB", "LPT\xFD.txt", "com\xFC.dat", "CLOCK$",
                            "CONIN$", "conout$.txt", "COM0.txt", "LPT0", "COM2/x.txt", "nul/y.txt",
                            "COM10.txt", "CONX.txt", "xcon"});
  // Names made of dots and spaces, trailing dots and spaces, inner ones.
  f["names-dots"] = All({"readme.", "readme2  ", "...", ". .", "  ", ".../x.txt", "a./b.txt", "c /d.txt",
                         " lead.txt", "mid . dle.txt", "..a", "e.. ", ".hidden"});
  // Streams, control bytes, NUL, refused characters.
  f["names-chars"] = All({"a.txt:stream", "b.txt::$DATA", "c:d:e", std::string("n\0ul.txt", 8),
                          "ctl\x01\x1f.txt", "tab\there", "\x7f" "del", "q?*.txt", "<>|\".txt"});
  // Folder names that differ only in case: one folder, spelt as the first entry spelt it.
  f["names-case"] = All({"Docs/a.txt", "DOCS/b.txt", "docs/c.txt"});
  // File names that differ only in case: the second meets the replace question and, if
  // replaced, keeps the first one's spelling; the SETUP.EXE offered is the first.
  f["names-case-files"] = All({"SETUP.EXE", "SeTuP.ExE", "sub/a.txt", "SUB/A.TXT"});
  // Full paths of 259, 260 and 261 characters below D:\Ziel\ (8 characters): a folder of
  // 200, a backslash, and file names of 50, 51 and 52. Windows takes 259 and no more; Wine
  // also takes 260, so that one is played natively only.
  std::string folder(200, 'f');
  f["names-length"] = All({folder + "/" + std::string(46, 'a') + ".txt", folder + "/" + std::string(48, 'c') + ".txt",
                           "danach.txt"});
  f["names-length260"] = All({folder + "/" + std::string(47, 'b') + ".txt", "danach.txt"});
  // Below D:\Ziel\ (8 characters), where the scenario has made the folder V of 244, so
  // D:\Ziel\V has 252: files of 259 and 260 in it, V itself as a folder entry, folders to
  // create of 247 and 248 (empty and with a file of 259 or 250), a folder to create below V
  // (254), a file of 266 below a folder to create of 253, a file of 260 below a short one.
  std::string v(244, 'v');
  f["names-deep"] = All({v + "/" + std::string(6, 'a'), v + "/" + std::string(7, 'b'), v + "/",
                         std::string(239, 'c') + "/", std::string(240, 'd') + "/",
                         std::string(239, 'e') + "/" + std::string(11, 'f'), std::string(240, 'g') + "/x",
                         v + "/h/x", std::string(245, 'i') + "/" + std::string(12, 'j'),
                         "k/" + std::string(250, 'l'), "danach.txt"});
  // For a destination of 252 that exists: files of 256 and 260 in it, a folder to create
  // in it (254) and a file in that folder.
  f["names-deep-dest"] = All({"abc", "abcdefg", "x/", "y/z", "ok"});
  // The longest name a record holds, as one component: no file can have it.
  f["names-huge"] = All({std::string(65535, 'n'), "danach.txt"});
  // Full paths of 65,536 + L characters below D:\Ziel\ (8): a system that keeps only the
  // low 16 bits of a length sees the first L characters, a prefix of the destination: D:\Zie
  // for a file (L = 6), D:\Zi for a folder (L = 5), D:\Ziel itself for 32,767 nested
  // folders and a file (L = 7). Then a folder of 32,000 components, deep enough to exhaust
  // a stack one level at a time.
  std::string nested;
  for (int i = 0; i < 32767; i++) nested += "a/";
  std::string deep;
  for (int i = 0; i < 32000; i++) deep += "t/";
  f["names-wrap"] = All({std::string(65534, 'x'), std::string(65533, 'y') + "/", nested + "x", deep,
                         "danach.txt"});
  return f;
}

}  // namespace

// A file past 4 GiB: archive A behind the image, archive B at offset 2^32, where every other
// tool looks; the gap between them is left sparse.
int PastFourGiB(const char* image, const char* out) {
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  Bytes a = forged::Write(kit::ReadFile(image), {Named("boese.txt")});
  Bytes b = forged::Write({}, {Named("harmlos.txt")});
  file.write((const char*)a.data(), (std::streamsize)a.size());
  file.seekp((std::streamoff)1 << 32);
  file.write((const char*)b.data(), (std::streamsize)b.size());
  return file.good() ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "past-4gib") return PastFourGiB(argv[2], argv[3]);
  std::map<std::string, kit::Maker> table;
  for (auto& [name, entries] : Fixtures()) {
    table[name] = [entries](const Bytes& image) { return forged::Write(image, entries); };
  }
  return kit::MakerMain("mkhostile", argc, argv, table);
}
