// Makes the self-extracting files the scenario tests run: `mkfixture NAME IMAGE OUT [SETUP]`
// writes IMAGE followed by the archive called NAME. SETUP, when given, is the program put
// into archives as SETUP.EXE (under Wine a recorder of its own start).
#include <map>
#include <string>
#include <vector>

#include "tests/support/fixture_kit.h"
#include "tests/support/forged_zip.h"
#include "tests/support/quiet_image_byte.h"

namespace {

using kit::Bytes;
using kit::Compressed;
using kit::Text;
using forged::Entry;

// Half text-like, half noise: compresses, but not to nothing.
Bytes Pattern(size_t size, uint32_t seed) { return kit::Sample(size, seed, {"Korvalin packt Dateien. ", 64, 2}); }

uint16_t DosDate(int year, int month, int day) { return (uint16_t)(((year - 1980) << 9) | (month << 5) | day); }
uint16_t DosTime(int hour, int minute, int second) { return (uint16_t)((hour << 11) | (minute << 5) | (second / 2)); }

Bytes setupProgram = Text("MZ this is not really a program\r\n");

std::map<std::string, kit::Maker> Fixtures() {
  std::map<std::string, kit::Maker> f;
  f["empty"] = [](const Bytes& image) { return forged::Write(image, {}); };

  // Folders, empty files, attributes, times in summer and winter, an OEM name.
  f["basic"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(forged::Folder("docs/"));
    Entry readme = forged::Stored("docs/readme.txt", Text("Bitte lesen.\r\n"));
    readme.dosDate = DosDate(2024, 7, 15);
    readme.dosTime = DosTime(14, 30, 10);
    e.push_back(readme);
    Entry empty = forged::Stored("empty.txt", {});
    empty.dosDate = DosDate(2023, 1, 2);
    empty.dosTime = DosTime(8, 0, 0);
    e.push_back(empty);
    Entry ro = forged::Stored("ro.txt", Text("nur lesen"));
    ro.externalAttributes = AttributeArchive | AttributeReadOnly;
    e.push_back(ro);
    Entry high = forged::Stored("high.txt", Text("unix bits"));
    high.externalAttributes = 0100644u << 16 | AttributeArchive;  // a Unix mode above the DOS bits
    high.versionMadeBy = HostUnix << 8 | 20;
    e.push_back(high);
    e.push_back(forged::Stored("sub/\x9a" "ber.txt", Text("Umlaut")));
    return forged::Write(image, e);
  };

  // One entry of each method; implode in all four variants.
  f["methods"] = [](const Bytes& image) {
    Bytes content = Pattern(70000, 7);
    std::vector<Entry> e;
    e.push_back(Compressed("stored.bin", content, 0));
    e.push_back(Compressed("shrunk.bin", content, 1));
    for (int m = 2; m <= 5; m++) e.push_back(Compressed("reduced" + std::to_string(m - 1) + ".bin", content, (uint16_t)m));
    for (uint16_t flags : {0, 2, 4, 6}) e.push_back(Compressed("imploded" + std::to_string(flags) + ".bin", content, 6, flags));
    e.push_back(Compressed("deflated.bin", content, 8));
    return forged::Write(image, e);
  };

  f["setup"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(forged::Stored("liesmich.txt", Text("Hallo")));
    e.push_back(Compressed("SETUP.EXE", setupProgram, 8));
    e.push_back(Compressed("tools/setup.exe", setupProgram, 8));
    return forged::Write(image, e);
  };
  f["setup-sub"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(forged::Stored("MYSETUP.EXE", Text("no")));
    e.push_back(forged::Stored("SETUP.EXE.BAK", Text("no")));
    e.push_back(Compressed("tools/Setup.exe", setupProgram, 8));
    return forged::Write(image, e);
  };
  // SETUP.EXE, then an entry that fails.
  // A SETUP.EXE, then an entry with a wrong CRC, then a sound one.
  auto setupThenDamaged = [](const char* damagedName) {
    return [damagedName](const Bytes& image) {
      std::vector<Entry> e;
      e.push_back(Compressed("SETUP.EXE", setupProgram, 8));
      Entry bad = forged::Stored(damagedName, Text("falsche Pruefsumme"));
      bad.crc ^= 1;
      e.push_back(bad);
      e.push_back(forged::Stored("danach.txt", Text("noch da")));
      return forged::Write(image, e);
    };
  };
  f["setup-then-damage"] = setupThenDamaged("kaputt.txt");

  // A sound SETUP.EXE, then the same path once more with a wrong CRC: replaced, it fails
  // and is deleted, so nothing is left to offer.
  f["setup-then-deleted"] = setupThenDamaged("SETUP.EXE");

  // Folder entries whose names are files already there: a user's file and the SETUP.EXE
  // just written. Neither may take the folder's attributes.
  f["folder-over-file"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(forged::Folder("doc.txt/", AttributeFolder | AttributeHidden | AttributeSystem));
    e.push_back(forged::Stored("SETUP.EXE", Text("kein Programm")));
    e.push_back(forged::Folder("SETUP.EXE/", AttributeFolder | AttributeHidden | AttributeSystem | AttributeReadOnly));
    return forged::Write(image, e);
  };

  // Entries that fail one by one, each followed by a sound one.
  f["failures"] = [](const Bytes& image) {
    std::vector<Entry> e;
    Entry crc = forged::Stored("crc.txt", Text("falsche Pruefsumme"));
    crc.crc ^= 0x80000000u;
    e.push_back(crc);
    Entry encrypted = forged::Stored("geheim.txt", Text("0123456789abcdef"));
    encrypted.flags = 1;
    e.push_back(encrypted);
    Entry seven = forged::Stored("sieben.bin", Text("method seven"));
    seven.method = 7;
    e.push_back(seven);
    Entry nine = forged::Stored("neun.bin", Text("method nine"));
    nine.method = 9;
    e.push_back(nine);
    Entry sizes = forged::Stored("groesse.txt", Text("stored sizes differ"));
    sizes.centralUncompressedOverride = 5;
    e.push_back(sizes);
    Entry huge = forged::Stored("riesig.txt", Text("2 GiB"));
    huge.centralUncompressedOverride = 0x80000000u;
    e.push_back(huge);
    Entry offset = forged::Stored("versatz.txt", Text("points at the image"));
    offset.centralOffsetOverride = 0;
    e.push_back(offset);
    e.push_back(forged::Stored("gut.txt", Text("alles gut")));
    return forged::Write(image, e);
  };

  // Data descriptors of 16 and 12 bytes, data holding a central signature, a zero-length
  // entry with a descriptor, and a stray record between entries.
  f["descriptors"] = [](const Bytes& image) {
    std::vector<Entry> e;
    Entry a = Compressed("a16.txt", Text("sechzehn Bytes Descriptor"), 8);
    a.descriptor = DescriptorSize;
    e.push_back(a);
    Entry b = forged::Stored("b12.txt", Text("zwoelf"));
    b.descriptor = DescriptorFieldsSize;
    e.push_back(b);
    Bytes tricky = Text("vorher PK\x01\x02 mitten drin PK\x03\x04 und nachher");
    Entry c = forged::Stored("c.bin", tricky);
    c.descriptor = DescriptorSize;
    e.push_back(c);
    Entry d = forged::Stored("leer.txt", {});
    d.descriptor = DescriptorSize;
    e.push_back(d);
    e.push_back(forged::Stored("e.txt", Text("ohne")));
    return forged::Write(image, e);
  };
  // A stray descriptor signature after entries whose sizes are in their headers.
  f["stray"] = [](const Bytes& image) {
    forged::Options o;
    o.betweenEntries = Text("PK\x07\x08" "zwischendrin");
    return forged::Write(image, {forged::Stored("a.txt", Text("eins")), forged::Stored("b.txt", Text("zwei"))}, o);
  };

  // The central directory is followed by a digital signature record, not the end record.
  f["no-end"] = [](const Bytes& image) {
    forged::Options o;
    o.endSignature = 0x05054B50;
    return forged::Write(image, {forged::Stored("a.txt", Text("eins")), forged::Stored("b.txt", Text("zwei"))}, o);
  };

  // Volume labels: skipped for DOS and NTFS hosts, a plain empty file for Unix.
  f["labels"] = [](const Bytes& image) {
    std::vector<Entry> e;
    Entry dos = forged::Stored("DISK1", {});
    dos.externalAttributes = AttributeVolumeLabel;
    e.push_back(dos);
    Entry ntfs = dos;
    ntfs.name = "DISK2";
    ntfs.versionMadeBy = HostNtfs << 8 | 20;
    e.push_back(ntfs);
    Entry unix = dos;
    unix.name = "DISK3";
    unix.versionMadeBy = HostUnix << 8 | 20;
    e.push_back(unix);
    Entry folder = forged::Folder("versteckt/", AttributeFolder | AttributeHidden);
    e.push_back(folder);
    return forged::Write(image, e);
  };

  f["large"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(Compressed("gross.bin", Pattern(40u << 20, 3), 0));
    e.push_back(forged::Stored("klein.txt", Text("klein")));
    return forged::Write(image, e);
  };

  // Central records that all name the same compressed data: the space check saw it once.
  f["overlap"] = [](const Bytes& image) {
    std::vector<Entry> e;
    e.push_back(Compressed("bombe0.bin", Bytes(200000, 0), 8));
    for (int i = 1; i <= 2; i++) {
      Entry copy = e[0];
      copy.name = "bombe" + std::to_string(i) + ".bin";
      copy.omitLocal = true;
      copy.centralOffsetOverride = (int64_t)image.size();
      e.push_back(copy);
    }
    return forged::Write(image, e);
  };
  f["no-archive"] = [](const Bytes& image) { return image; };
  // One bit of the program image changed: in its body (where nothing runs or reads before
  // the check), in the DOS stub's text (early, but Windows still loads the program), in the
  // last byte.
  for (auto [name, where] : {std::pair{"damaged-image", 1}, {"damaged-image-early", 0}, {"damaged-image-last", 2}}) {
    f[name] = [where](const Bytes& image) {
      Bytes changed = image;
      size_t at = where == 0 ? 0x50 : where == 1 ? imagebytes::QuietImageByte(image) : changed.size() - 1;
      changed[at] ^= 0x10;
      return forged::Write(changed, {forged::Stored("a.txt", Text("eins"))});
    };
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) { return kit::MakerMain("mkfixture", argc, argv, Fixtures(), &setupProgram); }
