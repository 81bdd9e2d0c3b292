// mksfx: builds Korvalin self-extracting files, lists and tests them.
#include <CLI/CLI.hpp>

#include <cctype>
#include <iostream>
#include <thread>

#include "builder/checker.h"
#include "builder/compression.h"
#include "builder/console.h"
#include "builder/dos_time.h"
#include "builder/failure.h"
#include "builder/from_zip.h"
#include "builder/host_files.h"
#include "builder/lister.h"
#include "builder/packer.h"
#include "builder/preview.h"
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
                          gets ".exe" appended (Windows starts it only as .exe)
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
                          ending in "/" folders only, with all they hold (".git/")
  -n, --dry-run           list the entries the SOURCEs would give, in the archive's order,
                          and write nothing
      --stub PATH         the extractor program to put in front; by default
                          ../win32/sfxstub.exe from mksfx's own folder, else
                          sfxstub.exe beside mksfx
  -j, --jobs N            files compressed at once; default: the number of processors
  -q, --quiet             no progress bar, no summary and no notes; errors are still shown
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
  in one message, and so are two names that Windows would take for the same file. Times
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
  is refused before anything is written: encryption, methods other than store (0),
  shrink (1), reduce (2-5), implode (6) and deflate (8), data that does not decode to
  its size and CRC, Zip64, entries of 2 GiB or more, results of 2 GiB or more, names
  that code page 850 cannot represent, and an OUT.exe that is IN.zip itself.
  SOURCE_DATE_EPOCH clamps the times here too.

Output:
  OUT.exe is written under a temporary name beside it and renamed only when complete,
  so a failed or interrupted run leaves no partial file and never damages an existing
  OUT.exe. A progress bar is shown on a terminal when packing takes longer than a
  second; the summary gives the sizes in bytes. To sign the file (signtool,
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
class Help : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
    return std::string(UsageLines) + HelpText;
  }
};

// Exact, so that two builds can be compared; the megabytes beside it for reading.
std::string Bytes(uint64_t bytes) {
  std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (bytes >= 1000000) {
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, " (%.1f MB)", (double)bytes / 1e6);
    text += megabytes;
  }
  return text;
}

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
  std::string what = error.what();
  size_t colon = what.find(": ");
  std::string after = colon == std::string::npos ? what : what.substr(colon + 2);
  std::string option = colon == std::string::npos ? "" : what.substr(0, colon);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    return (after.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + after;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return option + " needs a value";
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    size_t equals = what.find(" = ");
    if (equals != std::string::npos) {
      std::string name = what.substr(what.rfind(' ', equals - 1) + 1, equals - what.rfind(' ', equals - 1) - 1);
      return name + ": \"" + what.substr(equals + 3) + "\" is not a number";
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    if (option == "--level") return "--level takes 1 (fastest) to 12 (smallest)";
    if (option == "--jobs") return "--jobs takes 1 to 1024";
    if (option == "--method") return "--method takes store, deflate, shrink, reduce1, reduce2, reduce3, reduce4 or implode";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) return what;
  if (!what.empty()) what[0] = (char)std::tolower((unsigned char)what[0]);
  return what;
}

// Windows starts a program only under a name ending in .exe; a name without an extension
// gets it, one with another extension is kept with a note.
std::string ProgramName(const std::string& output, bool quiet) {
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = console::Start(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  CLI::App app{"", "mksfx"};
  app.formatter(std::make_shared<Help>());
  app.set_version_flag("--version", std::string("mksfx (Korvalin SFX) ") + KORVALIN_VERSION);

  std::vector<std::string> sources;
  std::string output, fromZip, listFile, testFile, stubPath, methodName = "deflate";
  int level = 9;
  bool zopfli = false, keepRoot = false, quiet = false;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

  app.add_option("SOURCE", sources, "Files and folders to pack")->type_name("");
  CLI::Option* outputOption = app.add_option("-o,--output", output, "The self-extracting file to write")->type_name("OUT.exe");
  CLI::Option* fromZipOption = app.add_option("--from-zip", fromZip, "Wrap this existing archive instead of packing sources")
                                   ->type_name("IN.zip");
  CLI::Option* listOption = app.add_option("--list", listFile, "List the entries of FILE, like `unzip -v`")->type_name("FILE");
  CLI::Option* testOption = app.add_option("--test", testFile, "Decode every entry of FILE and check its CRC")->type_name("FILE");
  std::vector<std::string> methods;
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
                                           "from mksfx's folder, else sfxstub.exe beside mksfx)")
                                ->type_name("PATH");
  CLI::Option* jobsOption = app.add_option("-j,--jobs", jobs, "Files compressed at once (default: the number of processors)")
                                ->check(CLI::Range(1u, 1024u))
                                ->type_name("N");
  app.add_flag("-q,--quiet", quiet, "No progress bar and no summary; errors are still shown");
  std::vector<std::string> excludes;
  bool dryRun = false;
  CLI::Option* excludeOption = app.add_option("--exclude", excludes, "Leave out entries matching the shell pattern")
                                   ->type_name("PATTERN")
                                   ->allow_extra_args(false);
  CLI::Option* dryRunOption = app.add_flag("-n,--dry-run", dryRun, "List the entries the sources would give; write nothing");

  for (CLI::Option* lone : {listOption, testOption}) {
    for (CLI::Option* other : {outputOption, fromZipOption, methodOption, levelOption, zopfliOption, keepRootOption,
                               stubOption, jobsOption, listOption, testOption, excludeOption, dryRunOption}) {
      if (other != lone) lone->excludes(other);
    }
  }
  fromZipOption->excludes(methodOption)->excludes(levelOption)->excludes(zopfliOption)->excludes(keepRootOption)->excludes(jobsOption);
  fromZipOption->excludes(excludeOption)->excludes(dryRunOption);

  try {
    app.parse((int)argumentPointers.size(), argumentPointers.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageFail(UsageProblem(e));
  }

  bool listing = !listFile.empty(), testing = !testFile.empty(), wrapping = !fromZip.empty();
  if ((listing || testing) && !sources.empty()) return UsageFail("--list and --test take one FILE and no SOURCE");
  if (wrapping && !sources.empty()) return UsageFail("--from-zip takes no SOURCE: it wraps one archive");
  if (!listing && !testing && !wrapping && sources.empty()) {
    return UsageFail(dryRun ? "--dry-run needs a SOURCE" : "nothing to do: give SOURCE... -o OUT.exe, --from-zip, --list or --test");
  }
  if (!listing && !testing && !dryRun && output.empty()) return UsageFail("no output file: give it with -o OUT.exe");
  if ((zopfliOption->count() || levelOption->count()) && methodName != "deflate") {
    return UsageFail("--level and --zopfli apply to --method deflate only");
  }
  if (zopfli && levelOption->count()) return UsageFail("--zopfli and --level exclude each other");
  for (const std::string& pattern : excludes) {
    if (pattern.empty() || pattern == "/") return UsageFail("--exclude needs a pattern");
  }

  try {
    if (listing) {
      lister::List(listFile, std::cout);
      return 0;
    }
    if (testing) {
      checker::Outcome outcome = checker::Test(testFile, std::cout);
      return outcome.bad == 0 ? 0 : 1;
    }
    dostime::Clock clock = dostime::ClockFromEnvironment();
    if (!output.empty()) output = ProgramName(output, quiet || dryRun);
    sourcetree::Options walk;
    walk.keepRoot = keepRoot;
    walk.exclude = output;
    walk.excludePatterns = excludes;
    std::vector<std::string> expanded;
    for (const std::string& source : sources) {
      if (source.size() > 1 && source[0] == '@') {
        std::vector<std::string> listed = sourcetree::ReadList(source.substr(1));
        expanded.insert(expanded.end(), listed.begin(), listed.end());
        walk.statedOrder = true;
      } else {
        expanded.push_back(source);
      }
    }
    if (dryRun) {
      std::vector<sourcetree::Item> items = sourcetree::Collect(expanded, walk);
      preview::Show(items, clock, std::cout);
      return 0;
    }
    if (stubPath.empty()) stubPath = stub::DefaultPath();
    std::vector<uint8_t> stubBytes = stub::Load(stubPath);
    if (wrapping) {
      fromzip::Summary summary = fromzip::Wrap(fromZip, stubBytes, output, clock);
      if (!quiet) {
        std::cout << output << ": " << lister::Plural(summary.entries, "entry", "entries") << ", "
                  << Bytes(summary.fileBytes) << " (stub " << stubBytes.size() << " bytes)\n";
      }
      return 0;
    }
    packer::Options options;
    for (const auto& [name, method] : compression::MethodNames()) {
      if (name == methodName) options.compression.method = method;
    }
    options.compression.level = level;
    options.compression.zopfli = zopfli;
    options.jobs = jobs;
    options.progress = !quiet;
    std::vector<sourcetree::Item> items = sourcetree::Collect(expanded, walk);
    if (items.empty()) throw Failure(sources.size() == 1 ? sources[0] : "the sources", "nothing to pack: no files or folders");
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
      return Fail("out of memory: this 32-bit mksfx packs files up to about 800 MB; pack larger ones with mksfx on Linux");
    }
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
