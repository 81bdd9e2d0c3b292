// mksfx: builds Korvalin self-extracting files, lists and tests them.
#include <CLI/CLI.hpp>

#include <iostream>
#include <thread>

#include "builder/checker.h"
#include "builder/compression.h"
#include "builder/dos_time.h"
#include "builder/failure.h"
#include "builder/from_zip.h"
#include "builder/lister.h"
#include "builder/packer.h"
#include "builder/source_tree.h"
#include "builder/stub.h"

namespace {

// The whole --help text, written as a manual page reads; the options below parse what it names.
const char* const HelpText = R"(Usage: mksfx [OPTIONS] SOURCE... -o OUT.exe
       mksfx [--stub PATH] --from-zip IN.zip -o OUT.exe
       mksfx --list FILE
       mksfx --test FILE

mksfx builds self-extracting archives for Windows: the Korvalin extractor program (the
stub) followed by an ordinary ZIP archive. Started on Windows, the file asks for a
destination folder and extracts everything into it; any ZIP tool reads it as well.

Each SOURCE is a file, which becomes an entry of its own name, or a folder, which is
packed recursively; the folder's own name is not part of the entry names unless
--keep-root is given. Symbolic links are followed.

Options:
  -o, --output OUT.exe    the self-extracting file to write
  -m, --method METHOD     compression of each file: deflate (the default), store, shrink,
                          reduce1, reduce2, reduce3, reduce4 or implode; a file that does
                          not get smaller is stored
  -l, --level N           deflate level (libdeflate), 1 fastest to 12 smallest; default 9
      --zopfli            deflate with zopfli, or libdeflate's level 12 where that is
                          smaller: the smallest output, many times slower
      --keep-root         make a folder SOURCE's own name the first part of its entries
      --stub PATH         the extractor program to put in front; by default
                          ../win32/sfxstub.exe from mksfx's own folder, else
                          sfxstub.exe beside mksfx
  -j, --jobs N            files compressed at once; default: the number of processors
  -q, --quiet             no progress bar and no summary; errors are still shown
      --from-zip IN.zip   wrap an archive made by any ZIP tool instead of packing SOURCEs
      --list FILE         list the entries of FILE (a file made by mksfx, or any .zip)
      --test FILE         decode every entry of FILE with the extractor's own code,
                          natively, and check its CRC
  -h, --help              show this help and exit
      --version           show the version and exit

Entries:
  Entries are stored in byte order of their names, so that every folder comes before
  its contents. Names are stored in code page 850, the OEM code page the extractor
  reads; a name with a character that code page 850 lacks, or one that Windows cannot
  create (such as "a:b", "NUL.txt" or a name ending in a dot), is refused, and so are
  two names that Windows would take for the same file. Times are the modification times
  as local time of this machine, in the two-second steps of DOS. Files get the archive
  attribute, and the read-only attribute when their owner cannot write them.

Wrapping an archive (--from-zip):
  The compressed data is copied unchanged and the headers are written anew, with
  offsets that count from the first byte of OUT.exe; names in UTF-8 (flagged so, or
  written by a Unix tool such as Info-ZIP's zip) are converted to code page 850.
  Everything the extractor cannot handle is refused before anything is written:
  encryption, methods other than store (0), shrink (1), reduce (2-5), implode (6) and
  deflate (8), Zip64, entries of 2 GiB or more, results of 2 GiB or more, and names
  that code page 850 cannot represent. SOURCE_DATE_EPOCH clamps the times here too.

Output:
  OUT.exe is written under a temporary name beside it and renamed only when complete,
  so a failed or interrupted run leaves no partial file and never damages an existing
  OUT.exe. A progress bar is shown on a terminal when packing takes longer than a
  second. To sign the file (signtool, osslsigncode), sign it after mksfx, as the last
  step.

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
  mksfx --from-zip release.zip -o release.exe
  mksfx --test paket.exe
)";

class Help : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override { return HelpText; }
};

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", (double)bytes / 1e6);
  return text;
}

int Fail(const std::string& message, int status = 1) {
  std::cerr << "mksfx: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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

  for (CLI::Option* lone : {listOption, testOption}) {
    for (CLI::Option* other : {outputOption, fromZipOption, methodOption, levelOption, zopfliOption, keepRootOption,
                               stubOption, jobsOption, listOption, testOption}) {
      if (other != lone) lone->excludes(other);
    }
  }
  fromZipOption->excludes(methodOption)->excludes(levelOption)->excludes(zopfliOption)->excludes(keepRootOption)->excludes(jobsOption);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(std::string(e.what()) + "\nTry 'mksfx --help' for more information.", 2);
  }

  bool listing = !listFile.empty(), testing = !testFile.empty(), wrapping = !fromZip.empty();
  if ((listing || testing) && !sources.empty()) return Fail("--list and --test take one FILE and no SOURCE", 2);
  if (wrapping && !sources.empty()) return Fail("--from-zip takes no SOURCE: it wraps one archive", 2);
  if (!listing && !testing && !wrapping && sources.empty()) {
    return Fail("nothing to do: give SOURCE... -o OUT.exe, --from-zip, --list or --test\n"
                "Try 'mksfx --help' for more information.", 2);
  }
  if (!listing && !testing && output.empty()) return Fail("no output file: give it with -o OUT.exe", 2);
  if ((zopfliOption->count() || levelOption->count()) && methodName != "deflate") {
    return Fail("--level and --zopfli apply to --method deflate only", 2);
  }
  if (zopfli && levelOption->count()) return Fail("--zopfli and --level exclude each other", 2);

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
    if (stubPath.empty()) stubPath = stub::DefaultPath();
    std::vector<uint8_t> stubBytes = stub::Load(stubPath);
    if (wrapping) {
      fromzip::Summary summary = fromzip::Wrap(fromZip, stubBytes, output, clock);
      if (!quiet) std::cout << output << ": " << summary.entries << " entries, " << Megabytes(summary.fileBytes) << "\n";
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
    sourcetree::Options walk;
    walk.keepRoot = keepRoot;
    walk.exclude = output;
    std::vector<sourcetree::Item> items = sourcetree::Collect(sources, walk);
    if (items.empty()) throw Failure(sources.size() == 1 ? sources[0] : "the sources", "nothing to pack: no files or folders");
    packer::Summary summary = packer::Pack(items, stubBytes, output, options, clock);
    if (!quiet) {
      std::cout << output << ": " << summary.files << (summary.files == 1 ? " file, " : " files, ") << summary.folders
                << (summary.folders == 1 ? " folder, " : " folders, ") << Megabytes(summary.contentBytes) << " packed into "
                << Megabytes(summary.fileBytes) << " (stub " << stubBytes.size() << " bytes)\n";
    }
    return 0;
  } catch (const Failure& failure) {
    return Fail(failure.what());
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
