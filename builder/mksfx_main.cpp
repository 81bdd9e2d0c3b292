// mksfx: builds Korvalin self-extracting files, lists and tests them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "builder/checker.h"
#include "builder/compression.h"
#include "builder/console.h"
#include "builder/dos_time.h"
#include "builder/entry_names.h"
#include "builder/entry_paths.h"
#include "builder/extractor_session.h"
#include "builder/failure.h"
#include "builder/from_zip.h"
#include "builder/host_files.h"
#include "builder/lister.h"
#include "builder/packer.h"
#include "builder/source_tree.h"
#include "builder/stub.h"

namespace {

// The whole --help text, written as a manual page reads; the options below parse what it names.
const char* const UsageLines = R"(Usage: mksfx [OPTIONS] SOURCE... -o OUT.exe
       mksfx [OPTIONS] --dry-run SOURCE...
       mksfx [--stub PATH] --from-zip IN.zip -o OUT.exe
       mksfx --list FILE
       mksfx --test FILE
)";

// Turns the command line into one of five runs: list, test, dry run, wrap an archive or pack
// sources. The arguments are put in order, parsed, and then checked for combinations the parser
// does not judge; a mistake up to there gives status 2. After that the helpers throw Failure,
// which main turns into one line and status 1. Before anything is packed, the output's name, the
// files it might replace and the stub are checked, in that order. An option is spelled in several
// places that must agree: this text, UsageLines, ValueOptions or Flags, and the parser set up in
// main.
const char* const HelpText = R"(
mksfx builds self-extracting archives for Windows: the Korvalin extractor program (the
stub) followed by an ordinary ZIP archive. Started on Windows, the file asks for a
destination folder and extracts everything into it; ZIP tools read it as well, each the
methods it knows (see Methods).

Each SOURCE is a file, which becomes an entry of its own name, or a folder, which is
packed recursively; the folder's own name is not part of the entry names unless
--keep-root is given. A SOURCE written @FILE stands for the SOURCEs that FILE lists, one
per line (blank lines and lines starting with # are skipped); with it, the entries keep
the order of the SOURCEs (see Entries). Symbolic links are followed; a dangling one is
refused, unless --exclude leaves it out.

Options:
  -o, --output OUT.exe    the self-extracting file to write; a name without an extension
                          gets ".exe" appended (Windows starts it only as .exe). Not a
                          folder, a device, the stub, a list or a file being packed
  -m, --method METHOD     compression of each file: deflate (the default), store, shrink,
                          reduce1, reduce2, reduce3, reduce4 or implode; a file that does
                          not get smaller is stored
  -l, --level N           deflate level (libdeflate), 1 fastest to 12 smallest; default 9
      --zopfli            deflate with zopfli, or libdeflate's level 12 where that is
                          smaller: the smallest output, many times slower
      --keep-root         make a folder SOURCE's own name the first part of its entries
      --exclude PATTERN   leave out what matches the shell pattern (*, ?, [...]), matched
                          against entry names; may be given several times. A PATTERN
                          without "/" matches the last part of a name at any depth ("*~",
                          "*.bak"), one with "/" the whole name ("docs/*.tmp"), and one
                          ending in "/" folders only, with all they hold (".git/").
                          On Windows, case is ignored and "\" is taken as "/". A
                          pattern that leaves nothing out is named in a note
  -n, --dry-run           list the entries the SOURCEs would give, in the archive's order,
                          and write nothing
      --stub PATH         the extractor program to put in front; by default
                          ../win32/sfxstub.exe from mksfx's own folder, else
                          ../share/korvalin-sfx/sfxstub.exe (installed on Linux),
                          else sfxstub.exe beside mksfx. It must pass its own
                          self-check, so it cannot be changed after its build
  -j, --jobs N            files compressed at once; default: the number of processors
  -q, --quiet             no progress bar, no summary and no notes; errors are still
                          shown, and --test shows only the faults and its last line
      --from-zip IN.zip   wrap an archive made by any ZIP tool instead of packing SOURCEs
      --list FILE         list the entries of FILE (a file made by mksfx, or any .zip)
      --test FILE         decode every entry of FILE with the extractor's own code,
                          natively, and check its CRC
  -h, --help              show this help and exit
      --version           show the version and exit

Limits:
  The extractor reads files below 2 GiB: OUT.exe, stub included, must stay under
  2147483648 bytes, and every file packed under that size too; an archive holds at most
  65534 entries. With --method store the sizes say it before anything is packed;
  compressed, the limit is checked as the archive is written.

Methods:
  The extractor and --test decode every method. Of other tools, unzip (Info-ZIP) and
  7-Zip decode store, deflate, shrink and implode, but not reduce1 to reduce4; Python's
  zipfile, bsdtar and most others decode only store and deflate. Use deflate (the
  default) or store for archives that other tools must unpack too.

Entries:
  Entries are stored in byte order of their names, so that every folder comes before
  its contents. With an @FILE among the SOURCEs, they follow the order of the SOURCEs
  instead, each folder's contents in byte order behind it, so that SETUP.EXE or a readme
  can come first; a file that a later SOURCE gives again under the same name keeps its
  first place. Names are stored in code page 850, the OEM code page the extractor
  reads; a name with a character that code page 850 lacks, or one that Windows cannot
  create (such as "a:b", "NUL.txt" or a name ending in a dot), is refused, all such names
  in one message, and so are two names that Windows would take for the same file. The
  extractor writes a file's full path under 260 characters and a folder's under 248,
  the destination folder with its final backslash included: a name too long to extract
  even into C:\A\ is refused, a warning says when the longest one leaves the destination
  fewer than 100 characters, and --list and --test print the room it leaves. Times
  are the modification times as local time of this machine, in the two-second steps of
  DOS. Files get the archive attribute, and the read-only attribute when their owner
  cannot write them (on Windows: when they have it).

Wrapping an archive (--from-zip):
  The compressed data is copied unchanged and the headers are written anew, with
  offsets that count from the first byte of OUT.exe; names in UTF-8 (flagged so, or
  written by a Unix tool such as Info-ZIP's zip) are converted to code page 850.
  Entries from a Unix host without DOS attributes get read-only and folder from their
  Unix mode. Of each entry only its own data is copied: bytes that a writer left behind
  a deflated stream or stored content are not. Everything the extractor cannot handle
  is refused before anything is written, every name at once with what the extractor
  would make of it: names it would change (such as "a:b", "NUL.txt", "ende.",
  "../evil.txt", "/abs.txt", "C:/x.txt", "sub\back.txt" or a blank at the end), the same
  name twice or names that differ only in case, names too long for any destination (as
  for folders), encryption, methods other than store (0),
  shrink (1), reduce (2-5), implode (6) and deflate (8), data that does not decode to
  its size and CRC, what only Zip64 can state (sizes or offsets of 4 GiB or more, more
  than 65534 entries), entries of 2 GiB or more, results of 2 GiB or more, names that
  code page 850 cannot represent, and an OUT.exe that is IN.zip itself. A Zip64 archive
  whose sizes all fit is read through its Zip64 records and written as a plain one.
  SOURCE_DATE_EPOCH clamps the times here too.

Output:
  OUT.exe is written under a temporary name beside it and renamed only when complete,
  so a failed or interrupted run leaves no partial file and never damages an existing
  OUT.exe. A progress bar is shown on a terminal when packing takes longer than a
  second (on a terminal too narrow for it, a plain line every five seconds); the
  summary gives the sizes in bytes. To sign the file (signtool,
  osslsigncode), sign it after mksfx, as the last step.

Environment:
  SOURCE_DATE_EPOCH   seconds since 1970-01-01 UTC. No stored time is later than this,
                      and all times are taken as UTC, so that the same input gives a
                      byte-identical OUT.exe on any machine and in any time zone.

Exit status:
  0   success; for --test, every entry is sound
  1   failure, reported as "mksfx: what went wrong: why" on standard error; for --test,
      a faulty entry
  2   wrong usage

Examples:
  mksfx dist/ -o paket.exe                 pack the contents of dist/
  mksfx --level 12 LIESMICH.TXT setup/ -o paket.exe
  mksfx --zopfli --keep-root Handbuch -o handbuch.exe
  mksfx --exclude .git/ --exclude '*~' --dry-run dist/
  mksfx @reihenfolge.txt -o paket.exe      entries in the order the list gives
  mksfx --from-zip release.zip -o release.exe
  mksfx --test paket.exe
)";
// Replaces the parser's generated help by the fixed text and ignores the app it is given. The
// descriptions passed to add_option and add_flag in main therefore do not appear in --help; a
// change of an option has to be made in HelpText too.
class Help : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
    return std::string(UsageLines) + HelpText;
  }
};

// Exact, so that two builds can be compared; the megabytes beside it for reading.
std::string Bytes(uint64_t bytes) {
  std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  // Megabytes are decimal here: 1500000 gives "1500000 bytes (1.5 MB)", while 999999 stays without
  // the addition.
  if (bytes >= 1000000) {
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, " (%.1f MB)", (double)bytes / 1e6);
    text += megabytes;
  }
  return text;
}

// Returns the status it is given, so that main can report and leave in one statement.
int Fail(const std::string& message, int status = 1) {
  std::cerr << "mksfx: " << message << "\n";
  return status;
}

// Wrong usage: what is wrong, then how mksfx is called.
int UsageFail(const std::string& message) {
  std::cerr << "mksfx: " << message << "\n" << UsageLines << "Try 'mksfx --help' for more information.\n";
  return 2;
}

// CLI11's complaints in mksfx's own words.
std::string UsageProblem(const CLI::ParseError& error) {
  // The parser's text is cut at its first ": ", the part in front being the option's name for the
  // errors that carry one. The kinds are told apart by exception type, and a kind not handled
  // below keeps the parser's own wording.
  std::string what = error.what();
  size_t colon = what.find(": ");
  std::string after = colon == std::string::npos ? what : what.substr(colon + 2);
  std::string option = colon == std::string::npos ? "" : what.substr(0, colon);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    // What is left over is taken for a mistyped option when it begins with a dash, and for a stray
    // argument otherwise.
    return (after.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + after;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return option + " needs a value";
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    // The text ends like "--level = abc". The last blank before " = " marks where the name starts,
    // so the name is "--level" and everything behind the sign is the value, giving: --level: "abc"
    // is not a number. Without the sign, the general wording at the end is used.
    size_t equals = what.find(" = ");
    if (equals != std::string::npos) {
      std::string name = what.substr(what.rfind(' ', equals - 1) + 1, equals - what.rfind(' ', equals - 1) - 1);
      return name + ": \"" + what.substr(equals + 3) + "\" is not a number";
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    // These sentences repeat the limits that main gives the parser with Range and IsMember.
    // Whoever changes a limit there must change it here, as nothing ties the two together.
    if (option == "--level") return "--level takes 1 (fastest) to 12 (smallest)";
    if (option == "--jobs") return "--jobs takes 1 to 1024";
    if (option == "--method") return "--method takes store, deflate, shrink, reduce1, reduce2, reduce3, reduce4 or implode";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) return what;
  // The text follows "mksfx: " on the line, hence the small first letter. The cast matters:
  // tolower is undefined for a negative char, which bytes above 127 can be.
  if (!what.empty()) what[0] = (char)std::tolower((unsigned char)what[0]);
  return what;
}

// Windows starts a program only under a name ending in .exe; a name without an extension
// gets it, one with another extension is kept with a note.
std::string ProgramName(const std::string& output, bool quiet) {
  // A dot counts as the start of an extension only behind the first character of the last part. In
  // "v1.2/paket" the dot lies in the folder's name, and in ".paket" it is the first character, so
  // both get ".exe"; "paket.zip" is returned as typed.
  size_t slash = hostfiles::LastSeparator(output), dot = output.rfind('.');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= base) return output + ".exe";
  std::string extension = output.substr(dot);
  for (char& c : extension) c = (char)std::tolower((unsigned char)c);
  if (extension != ".exe" && !quiet) {
    std::cerr << "mksfx: note: " << output << " does not end in .exe, under which alone Windows starts it\n";
  }
  return output;
}

// The options that take a value, and the flags, as the command line may name them.
struct ValueOption {
  const char* shortName;  // "" for none
  const char* longName;
  // Whether the option may occur more than once; OrderArguments refuses a second one otherwise.
  bool repeatable;
};
// OrderArguments works before the parser and knows only this table and Flags. An option that takes
// a value and is missing here would be passed over: no check for a second one, and no flag moved
// out from between it and its value.
const ValueOption ValueOptions[] = {{"-o", "--output", false}, {"-m", "--method", false}, {"-l", "--level", false},
                                    {"", "--stub", false},     {"-j", "--jobs", false},    {"", "--exclude", true},
                                    {"", "--from-zip", false}, {"", "--list", false},      {"", "--test", false}};
// Both spellings of a flag are listed, since IsFlag compares whole arguments.
const char* const Flags[] = {"-q", "--quiet", "-n", "--dry-run", "--zopfli", "--keep-root", "-h", "--help", "--version"};

bool IsFlag(const std::string& argument) {
  for (const char* flag : Flags) {
    if (argument == flag) return true;
  }
  return false;
}

// The option an argument gives, with `attached` telling that its value is part of it
// ("--output=x.exe", "-ox.exe"); nullptr for none.
const ValueOption* ValueOptionOf(const std::string& argument, bool& attached) {
  // attached has a meaning only when an option is returned, as each round of the loop sets it
  // anew. It is false for the bare name, whose value is the next argument, and true for the joined
  // forms tried after that.
  for (const ValueOption& option : ValueOptions) {
    std::string shortName = option.shortName, longName = option.longName;
    attached = false;
    if (argument == longName || (!shortName.empty() && argument == shortName)) return &option;
    attached = true;
    // The "=" belongs to the comparison, so a longer word that merely begins with an option's name
    // does not match.
    if (argument.rfind(longName + "=", 0) == 0) return &option;
    // A bare "-o" was caught above; anything longer that begins with it, such as "-ox.exe",
    // carries its value.
    if (!shortName.empty() && argument.size() > 2 && argument.rfind(shortName, 0) == 0) return &option;
  }
  return nullptr;
}

// Readies the command line for the parser, which takes whatever follows an option for its
// value: a flag right behind an option that wants a value ("--list -q a.exe") is moved in
// front of it, so that options may stand anywhere. Returns what is wrong with the line, or
// "": an option given twice that takes one value, an option followed by another in place
// of its value.
std::string OrderArguments(std::vector<std::string>& arguments) {
  std::vector<std::string> seen;  // long names of the options met so far
  // Element 0 is the program's name and is skipped.
  for (size_t i = 1; i < arguments.size(); i++) {
    // Behind "--" nothing is an option any more, so the rest stays as it is.
    if (arguments[i] == "--") break;
    bool attached = false;
    const ValueOption* option = ValueOptionOf(arguments[i], attached);
    if (!option) continue;
    // Long names are compared, so "-o a.exe --output=b.exe" is found as a repetition too.
    if (!option->repeatable && std::find(seen.begin(), seen.end(), option->longName) != seen.end()) {
      std::string name = option->shortName[0] ? std::string(option->shortName) + "/" + option->longName : option->longName;
      return name + " given twice: it takes one " + (std::string(option->longName) == "--output" ? "output file" : "value");
    }
    seen.push_back(option->longName);
    if (attached) continue;
    // Swaps the option with the flag behind it and follows the option to its new place. "--list -q
    // a.exe" becomes "-q --list a.exe" with i at "--list" again; several flags in a row are passed
    // one at a time.
    while (i + 1 < arguments.size() && IsFlag(arguments[i + 1])) {
      std::rotate(arguments.begin() + (long)i, arguments.begin() + (long)i + 1, arguments.begin() + (long)i + 2);
      i++;
    }
    bool unused;
    // Checked after the flags have been moved, so "--list -q --test x" is caught as well. An
    // option at the very end of the line is left to the parser, which reports the missing value.
    if (i + 1 < arguments.size() && ValueOptionOf(arguments[i + 1], unused)) {
      return arguments[i] + " needs a value, but " + arguments[i + 1] + " follows it";
    }
    // Steps over the value, so that it is not itself examined as an option in the next round.
    i++;
  }
  return "";
}

// What is wrong with the output's name before anything else is looked at: a folder, a
// device. `typed` is the name as given, `output` the file mksfx would write.
std::string OutputProblem(const std::string& typed, const std::string& output) {
  // The last part is taken from the typed name because ProgramName hides a folder: "dist/" has
  // become "dist/.exe" by then, whereas the typed form leaves an empty last part.
  std::string base = typed.substr(hostfiles::LastSeparator(typed) == std::string::npos ? 0 : hostfiles::LastSeparator(typed) + 1);
  hostfiles::Info info;
  std::string unused;
  // The written name is looked up as well, since a folder may already exist under it. A folder
  // under the typed name alone is no obstacle: "-o dist" beside a folder dist writes dist.exe.
  bool folder = base.empty() || base == "." || base == ".." ||
                (hostfiles::Stat(output, info, unused) && info.folder);
  if (folder) {
    return "names a folder; give the file to write, such as " + hostfiles::Join(typed, "paket.exe");
  }
  if (entrynames::IsDevice(base)) return "Windows reserves this name for a device; give another name, such as paket.exe";
  // Both names are looked up, because an added ".exe" would hide a device: "/dev/null" exists,
  // "/dev/null.exe" does not. A folder under the typed name is let through here on purpose of the
  // rule above.
  if ((hostfiles::Stat(typed, info, unused) && !info.folder && !info.regular) ||
      (hostfiles::Stat(output, info, unused) && !info.regular)) {
    return "names a device, not a file; give the name of the file to write, such as paket.exe";
  }
  return "";
}

// The note for an --exclude pattern that left nothing out, with the likely slip: a folder
// SOURCE's own name in front, which its entries lack without --keep-root ("dist/docs/").
std::string UnmatchedNote(const std::string& pattern, const std::vector<std::string>& sources, bool keepRoot) {
  std::string note = "--exclude '" + pattern + "' matched nothing";
  // Matching the SOURCE's name against the pattern works on the form without a leading slash. The
  // pattern is not empty: main refuses that before the sources are walked.
  std::string rest = pattern[0] == '/' ? pattern.substr(1) : pattern;
  for (const std::string& source : sources) {
    hostfiles::Info info;
    std::string unused, base = source;
    while (base.size() > 1 && hostfiles::IsSeparator(base.back())) base.pop_back();
    size_t slash = hostfiles::LastSeparator(base);
    if (slash != std::string::npos) base = base.substr(slash + 1);
    // For the SOURCE "dist/" and the pattern "dist/docs/", base is "dist" and the rest behind it,
    // "docs/", becomes the suggestion. The pattern "dist/" alone leaves nothing to suggest and is
    // passed over, as is every SOURCE when --keep-root puts the folder's name into the entries.
    if (keepRoot || base.empty() || rest.rfind(base + "/", 0) != 0 || rest.size() == base.size() + 1) continue;
    // A SOURCE that is a file, or cannot be looked up, gives no hint. The first folder that fits
    // ends the search.
    if (!hostfiles::Stat(source, info, unused) || !info.folder) continue;
    return note + "; entry names do not begin with the folder's own name \"" + base +
           "\" (without --keep-root): you may mean --exclude '" + rest.substr(base.size() + 1) + "'";
  }
  return note;
}

// The output replaces the file at its name: never one that this run reads.
void RefuseOverwriting(const std::string& output, const std::vector<std::pair<std::string, std::string>>& inputs) {
  // Files are compared by device and inode, not by name, so another spelling of the path or a link
  // to the same file is recognised too. Each input comes with the words that describe it in the
  // message.
  hostfiles::Info written, read;
  std::string unused;
  // Where nothing exists under the output's name, nothing can be replaced.
  if (!hostfiles::Stat(output, written, unused)) return;
  for (const auto& [path, what] : inputs) {
    if (hostfiles::Stat(path, read, unused) && read.device == written.device && read.inode == written.inode) {
      throw Failure(output, "is " + what + " itself, which the package would replace; give -o another name");
    }
  }
}

// Refuses what the extractor would write under other names or not at all, and warns when
// the longest path leaves little room for the destination.
void CheckPaths(const std::vector<sourcetree::Item>& items, bool quiet) {
  // Refusals come before the warning, and --quiet silences only the warning. Both the dry run and
  // the packing run pass through here by way of collect, so they refuse the same names.
  std::vector<entrypaths::Entry> entries = entrypaths::FromItems(items);
  entrypaths::Refuse(entries, entrypaths::AllProblems(entries), {}, "rename it", "rename them");
  std::string warning = entrypaths::RoomWarning(entries, entrypaths::RoomOf(entries));
  if (!warning.empty() && !quiet) std::cerr << "mksfx: warning: " << warning << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = console::Start(argc, argv);
  // Must come before the parser sees the line: it moves flags out from between an option and its
  // value, and it catches repeated options while they are still separate arguments.
  std::string misordered = OrderArguments(arguments);
  if (!misordered.empty()) return UsageFail(misordered);
  std::vector<char*> argumentPointers;
  // The pointers lead into the strings of arguments, which must therefore neither change nor go
  // away until the parse is done.
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  CLI::App app{"", "mksfx"};
  app.formatter(std::make_shared<Help>());
  app.set_version_flag("--version", std::string("mksfx (Korvalin SFX) ") + KORVALIN_VERSION);

  std::vector<std::string> sources;
  std::string output, fromZip, listFile, testFile, stubPath, methodName = "deflate";
  int level = 9;
  bool zopfli = false, keepRoot = false, quiet = false;
  // hardware_concurrency may return 0 when the number is not known; one job is the least.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

  app.add_option("SOURCE", sources, "Files and folders to pack")->type_name("");
  CLI::Option* outputOption = app.add_option("-o,--output", output, "The self-extracting file to write")->type_name("OUT.exe");
  CLI::Option* fromZipOption = app.add_option("--from-zip", fromZip, "Wrap this existing archive instead of packing sources")
                                   ->type_name("IN.zip");
  CLI::Option* listOption = app.add_option("--list", listFile, "List the entries of FILE, like `unzip -v`")->type_name("FILE");
  CLI::Option* testOption = app.add_option("--test", testFile, "Decode every entry of FILE and check its CRC")->type_name("FILE");
  std::vector<std::string> methods;
  // The names offered to the parser come from the same table that turns the chosen name into a
  // method further down, so a method added there is accepted without a change here.
  for (const auto& [name, method] : compression::MethodNames()) methods.push_back(name);
  CLI::Option* methodOption =
      app.add_option("-m,--method", methodName,
                     "Compression: store, deflate, shrink, reduce1 to reduce4 or implode (default deflate);\n"
                     "a file that does not get smaller is stored")
          ->check(CLI::IsMember(methods))
          ->type_name("METHOD");
  CLI::Option* levelOption = app.add_option("-l,--level", level, "Deflate level of libdeflate, 1 (fastest) to 12 (smallest); default 9")
                                 ->check(CLI::Range(1, 12))
                                 ->type_name("N");
  CLI::Option* zopfliOption = app.add_flag("--zopfli", zopfli, "Deflate with zopfli: smallest output, many times slower");
  CLI::Option* keepRootOption = app.add_flag("--keep-root", keepRoot, "Make a folder SOURCE's own name the first part of its entries");
  CLI::Option* stubOption = app.add_option("--stub", stubPath,
                                           "The extractor program to put in front (default: ../win32/sfxstub.exe\n"
                                           "from mksfx's folder, else ../share/korvalin-sfx/sfxstub.exe, else\n"
                                           "sfxstub.exe beside mksfx)")
                                ->type_name("PATH");
  CLI::Option* jobsOption = app.add_option("-j,--jobs", jobs, "Files compressed at once (default: the number of processors)")
                                ->check(CLI::Range(1u, 1024u))
                                ->type_name("N");
  app.add_flag("-q,--quiet", quiet, "No progress bar and no summary; errors are still shown");
  std::vector<std::string> excludes;
  bool dryRun = false;
  // An option that fills a vector would otherwise go on taking the arguments behind it. With extra
  // arguments off, "--exclude '*~' dist/" takes one pattern and leaves dist/ as a SOURCE.
  CLI::Option* excludeOption = app.add_option("--exclude", excludes, "Leave out entries matching the shell pattern")
                                   ->type_name("PATTERN")
                                   ->allow_extra_args(false);
  CLI::Option* dryRunOption = app.add_flag("-n,--dry-run", dryRun, "List the entries the sources would give; write nothing");

  // --list and --test stand alone: of the other options only --quiet may go with them. SOURCEs are
  // not covered by this and are refused after the parse.
  for (CLI::Option* lone : {listOption, testOption}) {
    for (CLI::Option* other : {outputOption, fromZipOption, methodOption, levelOption, zopfliOption, keepRootOption,
                               stubOption, jobsOption, listOption, testOption, excludeOption, dryRunOption}) {
      // The loop meets each of the two options in its own list, and an option cannot exclude
      // itself.
      if (other != lone) lone->excludes(other);
    }
  }
  // What remains for --from-zip is -o, --stub and --quiet. The excluded options concern the
  // choosing and compressing of files, while wrapping copies data that is already compressed.
  fromZipOption->excludes(methodOption)->excludes(levelOption)->excludes(zopfliOption)->excludes(keepRootOption)->excludes(jobsOption);
  fromZipOption->excludes(excludeOption)->excludes(dryRunOption);

  try {
    // The help and version requests arrive as exceptions derived from ParseError, so their
    // handlers must stand before the general one. For them exit prints the text and returns 0;
    // everything else is wrong usage.
    app.parse((int)argumentPointers.size(), argumentPointers.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageFail(UsageProblem(e));
  }

  // The mode is read from the values, not from the options' counts, so an empty name counts as no
  // mode given.
  bool listing = !listFile.empty(), testing = !testFile.empty(), wrapping = !fromZip.empty();
  if ((listing || testing) && !sources.empty()) return UsageFail("--list and --test take one FILE and no SOURCE");
  if (wrapping && !sources.empty()) return UsageFail("--from-zip takes no SOURCE: it wraps one archive");
  if (!listing && !testing && !wrapping && sources.empty()) {
    return UsageFail(dryRun ? "--dry-run needs a SOURCE" : "nothing to do: give SOURCE... -o OUT.exe, --from-zip, --list or --test");
  }
  // A dry run may do without an output name, but one that is given is still checked below.
  if (!listing && !testing && !dryRun && output.empty()) return UsageFail("no output file: give it with -o OUT.exe");
  // level holds 9 from the start, so its value cannot tell whether it was typed; the count can.
  if ((zopfliOption->count() || levelOption->count()) && methodName != "deflate") {
    return UsageFail("--level and --zopfli apply to --method deflate only");
  }
  if (zopfli && levelOption->count()) return UsageFail("--zopfli and --level exclude each other");
  // Nothing would be left to match in such a pattern, and the helpers further down rely on at
  // least one character.
  for (const std::string& pattern : excludes) {
    if (pattern.empty() || pattern == "/") return UsageFail("--exclude needs a pattern");
  }

  try {
    if (listing) {
      lister::List(listFile, std::cout);
      return 0;
    }
    if (testing) {
      checker::Outcome outcome = checker::Test(testFile, std::cout, quiet);
      // Faulty entries are a result and not an exception, so the status is made from their number
      // here.
      return outcome.bad == 0 ? 0 : 1;
    }
    // One clock serves the whole run, so the preview, the wrapped archive and the packed one take
    // their times by the same rule.
    dostime::Clock clock = dostime::ClockFromEnvironment();
    if (!output.empty()) {
      std::string typed = output;
      // The typed name is kept for the messages, while the completed one is used from here on. A
      // dry run writes nothing, so it needs no note about the extension.
      output = ProgramName(output, quiet || dryRun);
      std::string problem = OutputProblem(typed, output);
      if (!problem.empty()) throw Failure(typed, problem);
    }
    // Windows ignores case in names, and its users write "\" between folders.
    bool windowsNames = hostfiles::IsSeparator('\\');
    sourcetree::Options walk;
    walk.keepRoot = keepRoot;
    // This is the completed name, with any added ".exe", since that is the file that may lie in a
    // folder being packed.
    walk.exclude = output;
    walk.caseBlind = windowsNames;
    for (std::string pattern : excludes) {
      // Works on a copy of the pattern, so excludes keeps what was typed.
      if (windowsNames) std::replace(pattern.begin(), pattern.end(), '\\', '/');
      walk.excludePatterns.push_back(pattern);
    }
    std::vector<std::string> expanded;
    std::vector<std::pair<std::string, std::string>> readHere;  // files the output must not replace
    for (const std::string& source : sources) {
      // A lone "@" names no list and is taken as an ordinary SOURCE.
      if (source.size() > 1 && source[0] == '@') {
        std::vector<int> lines;
        std::vector<std::string> listed = sourcetree::ReadList(source.substr(1), &lines);
        // origins runs parallel to expanded, and plain SOURCEs in front of a list have not added
        // to it. With "a @l" and two lines in l, it is first filled up to one empty string and
        // then gets "l:1" and "l:2", so index 1 means the same in both. Behind the last list it
        // may be shorter than expanded.
        walk.origins.resize(expanded.size());
        for (int line : lines) walk.origins.push_back(source.substr(1) + ":" + std::to_string(line));
        expanded.insert(expanded.end(), listed.begin(), listed.end());
        // One list anywhere switches the order for the whole run, plain SOURCEs included.
        walk.statedOrder = true;
        // The list is read by this run, so the output must not take its place.
        readHere.push_back({source.substr(1), "the list " + source.substr(1)});
      } else {
        expanded.push_back(source);
      }
    }
    std::vector<std::string> unmatched;
    // Shared by the dry run and the packing run, so that the preview goes through the same
    // selection and the same refusals. It is called late: when packing, the stub has already
    // passed its check before any folder is walked.
    auto collect = [&] {
      std::vector<sourcetree::Item> items = sourcetree::Collect(expanded, walk, &unmatched);
      if (!quiet) {
        // The note gets the expanded SOURCEs, so a folder named in a list can give the hint as
        // well.
        for (const std::string& pattern : unmatched) std::cerr << "mksfx: note: " << UnmatchedNote(pattern, expanded, keepRoot) << "\n";
      }
      // With a single SOURCE the message can name it; with several, no one of them is to blame.
      if (items.empty()) throw Failure(sources.size() == 1 ? sources[0] : "the sources", "nothing to pack: no files or folders");
      CheckPaths(items, quiet);
      return items;
    };
    if (dryRun) {
      std::vector<sourcetree::Item> items = collect();
      // Ends before the stub is looked for, so a dry run works without one.
      lister::Preview(items, clock, std::cout);
      return 0;
    }
    if (stubPath.empty()) stubPath = stub::DefaultPath();
    readHere.push_back({stubPath, "the stub " + stubPath});
    // Comes once the lists and the stub are both in readHere, and before the output is touched.
    RefuseOverwriting(output, readHere);
    std::vector<uint8_t> stubBytes = stub::Load(stubPath);
    // The check runs on the loaded bytes, and the same bytes are handed to Wrap or Pack, so what
    // was checked is what goes in front of the archive.
    FrontScan scan = ScanStub(stubBytes);
    // As in the listing, a negative offset marks a failed check, and scan.said holds the
    // extractor's words for it.
    if (scan.signatureOffset < 0) {
      throw Failure(stubPath, "fails its own self-check (the extractor says " + scan.said +
                                  "), so the package would not start. A stub cannot be changed after its build (no "
                                  "resource editor, no patch): use it as the build made it, and sign the finished "
                                  "file instead");
    }
    if (wrapping) {
      fromzip::Summary summary = fromzip::Wrap(fromZip, stubBytes, output, clock);
      // The warning goes to standard error and the summary to standard output, so that a script
      // can separate them.
      if (!summary.warning.empty() && !quiet) std::cerr << "mksfx: warning: " << summary.warning << "\n";
      if (!quiet) {
        std::cout << output << ": " << lister::Plural(summary.entries, "entry", "entries") << ", "
                  << Bytes(summary.fileBytes) << " (stub " << stubBytes.size() << " bytes)\n";
      }
      return 0;
    }
    packer::Options options;
    for (const auto& [name, method] : compression::MethodNames()) {
      // A typed name is found here because the parser has admitted only names from this table.
      if (name == methodName) options.compression.method = method;
    }
    // Combinations are settled by now: a typed level never arrives together with zopfli, and
    // neither with a method other than deflate.
    options.compression.level = level;
    options.compression.zopfli = zopfli;
    options.jobs = jobs;
    options.progress = !quiet;
    // The sources are walked only now; Pack gets the items in the order that collect returns them.
    std::vector<sourcetree::Item> items = collect();
    packer::Summary summary = packer::Pack(items, stubBytes, output, options, clock);
    if (!quiet) {
      std::cout << output << ": " << lister::Plural(summary.files, "file", "files") << ", "
                << lister::Plural(summary.folders, "folder", "folders") << ", " << Bytes(summary.contentBytes)
                << " packed into " << Bytes(summary.fileBytes) << " (stub " << stubBytes.size() << " bytes)\n";
    }
    return 0;
  } catch (const Failure& failure) {
    return Fail(failure.what());
  } catch (const std::bad_alloc&) {
    // Each file is held whole, with its compressed copy: in 32 bits that ends near 1 GB.
    if (sizeof(void*) < 8) {
      // The size of a pointer tells a 32-bit build, where the address space runs out long before
      // the extractor's own limit of 2 GiB is reached.
      return Fail("out of memory: this 32-bit mksfx packs files up to about 800 MB; pack larger ones with mksfx on Linux");
    }
    return Fail("out of memory");
  } catch (const std::exception& e) {
    // Other standard exceptions end the run in the same form and with status 1. std::bad_alloc is
    // one of them, which is why its own handler has to stand in front of this one.
    return Fail(e.what());
  }
}
