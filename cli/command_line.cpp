/*
 * Turns the argument list into a CommandLine: an action with its fields filled in, or an error and
 * the usage line to show with it. ParseCommandLine() checks the spellings in the order given, lets
 * CLI11 read the values into the fields, refuses options that contradict each other, and then
 * takes the operands as a single run or a batch. Each stage relies on what the earlier ones let
 * through, so their order matters. The action starts as UsageError and changes only when a request
 * is accepted, so an early return is a refusal by default. The help text is put together here too.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <utility>

#include "common/format_versions.h"
#include "common/help_paragraph.h"
#include "run/project_walk.h"

namespace korvane::cli {

// These arrays have external linkage only because the header declares them extern first; a const
// array at namespace scope is otherwise local to its source file. CommandLine::usage points
// straight at one of them, so they must live as long as the program.
const char kUsage[] = "Usage: korvane-cli [--events] [--quiet] PROJECT OUTPUT_FOLDER\n";
const char kListUsage[] = "Usage: korvane-cli --list [--events] PROJECT [OUTPUT_FOLDER]\n";
const char kRepairUsage[] =
    "Usage: korvane-cli --repair [--force] [--all-versions] [--events] [--quiet] PROJECT NEW_FILE\n";
const char kBatchUsage[] =
    "Usage: korvane-cli --batch OUTPUT_FOLDER [--jobs N] [--events] [--quiet] PROJECT...\n";

namespace {

// Ends right after the spelling of --all-versions, because the description under it is computed by
// AllVersionsHelp(). The entries are typed by hand and nothing ties them to the options registered
// in Grammar, so a new option has to be added in both places.
const char kHelpBeforeVersions[] =
    "Usage: korvane-cli [OPTION]... PROJECT OUTPUT_FOLDER\n"
    "  or:  korvane-cli [OPTION]... --batch OUTPUT_FOLDER PROJECT...\n"
    "  or:  korvane-cli --list [OPTION]... PROJECT [OUTPUT_FOLDER]\n"
    "  or:  korvane-cli --repair [OPTION]... PROJECT NEW_FILE\n"
    "Extract the images, sounds and icon embedded in the GM6 project file PROJECT\n"
    "into the folder OUTPUT_FOLDER/NAME_(zasoby), where NAME is PROJECT's file name;\n"
    "with --batch, every PROJECT so, several at a time.\n"
    "\n"
    "  -e, --events   print every change to the window as one JSON object per line\n"
    "                 on standard output, and nothing else there\n"
    "  -q, --quiet    print neither the log nor the progress bar; the summary and\n"
    "                 errors still go to standard error\n"
    "  -a, --all-versions\n";

// --all-versions' text, with the versions of the table, broken as the typed-out lines are.
std::string AllVersionsHelp() {
  // The column where descriptions begin in the typed-out parts of the help; it has to change
  // together with them.
  constexpr std::size_t kIndent = 17;
  constexpr std::size_t kWidth = 80;
  return HelpParagraph(std::string(kIndent, ' '),
                       "also read the other versions of the project format: " +
                           OtherVersionsText() +
                           ", into the same tree with the same log; images that 8.x stores as "
                           "pixels are written as 32-bit BMP files with alpha, its sounds as "
                           "stored",
                       kIndent, kWidth);
}

// HelpText() puts no newline between the parts, so the paragraph before this one has to end its
// own last line. The quoted "Zapisano w: " repeats kSavedIn of the header by hand; a change to one
// needs the same change in the other.
const char kHelpAfterVersions[] =
    "      --batch OUTPUT_FOLDER\n"
    "                 extract every PROJECT into OUTPUT_FOLDER/NAME_(zasoby) exactly\n"
    "                 as a run of its own would; PROJECTs whose NAMEs are the same\n"
    "                 are refused before anything runs\n"
    "  -j, --jobs N   with --batch, extract N projects at a time, each on a thread\n"
    "                 of its own (default: the number of cores)\n"
    "  -m, --manifest write NAME_(zasoby)/manifest.json at the end of the run, also\n"
    "                 when it stops early: the format version, every item in file\n"
    "                 order with its properties (sizes, origin, bounding box,\n"
    "                 transparency, tiling, sound kind, volume...) and the file\n"
    "                 written for it; its JSON Schema is manifest.schema.json in\n"
    "                 the documentation. A manifest that cannot be written is\n"
    "                 named on standard error; a complete walk then exits with 6\n"
    "      --png      write every image (loading-bar images, loading image, sprite\n"
    "                 subimages, background images) as PNG, NAME.png, with the\n"
    "                 transparency the game had: the colour of the bottom-left pixel\n"
    "                 of a sprite or background whose transparent flag is set, the\n"
    "                 alpha of version 8; an image that cannot be converted is\n"
    "                 written as stored, followed by the line\n"
    "                 \"   Nie przekształcono do PNG: REASON.\"\n"
    "  -l, --list     write nothing: print what PROJECT holds, one line per file\n"
    "                 it would make (kind, name, subimage, size, bytes, file), or\n"
    "                 with --events one JSON object per entry; OUTPUT_FOLDER may\n"
    "                 then be left out (the files are named as under '.')\n"
    "  -t, --tidy-names\n"
    "                 name files so that other programs sort and open them well:\n"
    "                 subimage numbers padded with zeros to the width of the\n"
    "                 sprite's subimage count (NAME_07.bmp of 12), and a sound\n"
    "                 stored without a file name given the extension the project\n"
    "                 records (NAME--.mid)\n"
    "      --everything\n"
    "                 also read every section after the backgrounds to the end of\n"
    "                 the file and write what it holds: scripts and code as .gml\n"
    "                 (UTF-8) in Skrypty, Obiekty (NAME--EVENT.gml) and Roomy;\n"
    "                 objects, rooms, paths, fonts and time lines as JSON in\n"
    "                 Obiekty, Roomy, Pathy, Fonty and Timeliny (a moment's code\n"
    "                 as NAME--moment_STEP.gml); 5.x data files under their own\n"
    "                 names in 'Pliki danych'; the game\n"
    "                 information (.rtf), the resource tree and the project's\n"
    "                 other lists in Projekt; each room drawn (Roomy/NAME.png)\n"
    "                 and as a Tiled map (Roomy/NAME.tmx, Roomy/tilesety),\n"
    "                 each sprite of several subimages in motion\n"
    "                 (Sprity/NAME.webp, NAME_stripN.png), and last a gallery\n"
    "                 page of it all, index.html\n"
    "      --repair   write nothing but NEW_FILE, PROJECT as a whole project file\n"
    "                 of its version that the authoring program opens: every entry\n"
    "                 that could be read is kept; a file cut short keeps what comes\n"
    "                 before the cut and writes the parts after it empty; an image,\n"
    "                 sound or data file whose compressed data is damaged is kept\n"
    "                 with its name and fields and an empty content; the resource\n"
    "                 tree, the room order and the last ids are made to agree with\n"
    "                 what is kept. Each change is a \"Naprawiono: ...\" line of the\n"
    "                 log, and NEW_FILE.naprawa.json beside it says what was kept,\n"
    "                 what was emptied and why, and where the file was cut. An\n"
    "                 undamaged PROJECT is written back byte for byte. PROJECT is\n"
    "                 never changed; NEW_FILE is made complete or not at all. With\n"
    "                 --batch, each PROJECT is also repaired into its resource\n"
    "                 folder as NAME_(zasoby)/NAME\n"
    "      --force    with --repair, replace NEW_FILE and its report if they exist\n"
    "                 (never a link standing there, never PROJECT itself)\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "By default the log is printed on standard output as it is written (headings in\n"
    "bold on a terminal), a progress bar is drawn on standard error when it is a\n"
    "terminal, and the summary and messages go to standard error, ending with\n"
    "\"Zapisano w: OUTPUT_FOLDER/NAME_(zasoby)\" when anything was written (with\n"
    "--batch, \"Zapisano w: OUTPUT_FOLDER\"). Each message reads\n"
    "'korvane-cli: FILE: TEXT (CAUSE)', e.g. 'korvane-cli: gra.gm6: Nie można\n"
    "odczytać pliku. (No such file or directory)'. NO_COLOR (not empty) turns the\n"
    "bold off; TERM=dumb turns off the bold and the bar.\n"
    "\n"
    "An item whose file was not written in full gets a second line saying why:\n"
    "\"   Nie zapisano: REASON.\", or \"   Uszkodzone dane, plik jest pusty.\" when its\n"
    "stored data is damaged (the file is then empty and the run goes on); the\n"
    "summary then ends \", nie zapisano M.\". When the project file is damaged or\n"
    "incomplete, the log ends with \"Przerwano: plik projektu jest uszkodzony lub\n"
    "niekompletny.\" and the summary with \", przerwano.\". Files are written under\n"
    "a temporary name and renamed into place when complete. PROJECT is not read\n"
    "while another program holds a write lock or an exclusive flock on it.\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP stops the run at the current item, removes the file\n"
    "it was writing and gives the summary.\n"
    "\n"
    "With --batch, one line per project is printed as it finishes (what it wrote,\n"
    "what it did not, how it ended) and the progress bar counts projects and bytes;\n"
    "a table of every project goes to standard error at the end. With --events,\n"
    "every run's events carry \"project\":I (I counts the PROJECTs from 1), and one\n"
    "\"batch.result\" object per project ends the output. A signal stops every run.\n"
    "The exit status is the most severe of the runs' statuses, in the order\n"
    "0, 6, 1, 4, 3, 5, 7 (least to most severe); a signal's status outranks them.\n"
    "\n"
    "Exit status:\n"
    "  0  the project was read to its end and every file was written\n"
    "  1  the run stopped early: the project file ends inside an entry, holds a\n"
    "     negative length, or a stored block did not fit in memory; what was found\n"
    "     before is written, and standard error says where and why\n"
    "  2  the command line was wrong\n"
    "  3  OUTPUT_FOLDER does not exist\n"
    "  4  PROJECT cannot be read, is not a GM6 project, or has an unsupported version\n"
    "  5  an unexpected error occurred, such as running out of memory\n"
    "  6  the project was read to its end, but some files (or the manifest) were\n"
    "     not written\n"
    "  7  standard output could not be written\n"
    "     With --repair: 0 PROJECT was whole and is written back as it was;\n"
    "     1 it was damaged and NEW_FILE holds it repaired; 3 NEW_FILE's folder\n"
    "     does not exist; 4 PROJECT cannot be read, or ends before its game\n"
    "     settings end; 6 NEW_FILE or its report was not written (it exists and\n"
    "     --force was not given, a link or a folder stands there, the disk is\n"
    "     full...)\n"
    "  129  stopped by SIGHUP\n"
    "  130  stopped by SIGINT\n"
    "  143  stopped by SIGTERM\n"
    "\n"
    "Examples:\n"
    "  korvane-cli game.gm6 ~/media        extract into ~/media/game.gm6_(zasoby)\n"
    "  korvane-cli --events game.gm6 out   the same, as JSON lines for a script\n"
    "  korvane-cli --all-versions old.gmk ~/media\n"
    "                     a version-8.0 project into ~/media/old.gmk_(zasoby)\n"
    "  korvane-cli --batch ~/media --jobs 2 games/*.gm6\n"
    "                     every project into ~/media/NAME_(zasoby), two at once\n"
    "  korvane-cli --manifest game.gm6 ~/media\n"
    "                     also ~/media/game.gm6_(zasoby)/manifest.json\n"
    "  korvane-cli --png game.gm6 ~/media  every image as PNG, with transparency\n"
    "  korvane-cli --list game.gm6         what game.gm6 holds, writing nothing\n"
    "  korvane-cli --repair broken.gm6 fixed.gm6\n"
    "                     broken.gm6 repaired into fixed.gm6, and its report\n"
    "                     fixed.gm6.naprawa.json\n"
    "\n"
    "Full documentation: man korvane-cli; the window program: man korvane\n";

}  // namespace

const std::string& HelpText() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid; a local static is initialized once even if several threads call at the same time.
  static const std::string text = kHelpBeforeVersions + AllVersionsHelp() + kHelpAfterVersions;
  return text;
}

namespace {

// The error of an option that takes a value and has none, as getopt words it.
std::string MissingValue(const std::string& spelling) {
  // Two characters can only be a short option: "-j" gives "option requires an argument -- 'j'",
  // while "--jobs" gives "option '--jobs' requires an argument".
  return spelling.size() == 2 ? "option requires an argument -- '" + spelling.substr(1) + "'"
                              : "option '" + spelling + "' requires an argument";
}

// Lists every group of PROJECTs that would be written into the same resource folder,
// or returns "" when there is none.
std::string Clashes(const std::string& output_folder, const std::vector<std::string>& projects) {
  // Groups hold positions in `projects`, so the message can number the operands. For a/x.gm6,
  // b/y.gm6, c/x.gm6 the group of x.gm6 ends as {0, 2} and is reported as 'a/x.gm6' (1), 'c/x.gm6'
  // (3).
  std::map<std::string, std::vector<std::size_t>> by_folder;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < projects.size(); ++i) {
    auto& group = by_folder[ResourceFolderOf(output_folder, projects[i])];
    // Tested before the push, so it holds just for the second project of a folder: a folder
    // without a clash is never listed, and a third project does not list it again. `order` thus
    // keeps the clashes as they were found, where the map would sort them by name.
    if (group.size() == 1) order.push_back(ResourceFolderOf(output_folder, projects[i]));
    group.push_back(i);
  }
  std::string text;
  for (const std::string& folder : order) {
    text += "\n  '" + folder + "':";
    const auto& group = by_folder[folder];
    for (std::size_t k = 0; k < group.size(); ++k) {
      text += (k ? ", '" : " '") + projects[group[k]] + "' (" + std::to_string(group[k] + 1) + ")";
    }
  }
  return text.empty() ? text : "projects would share a resource folder:" + text;
}

// The options of the command line, bound to the fields of `line` they set; the operands
// and the folder of --batch are kept here until the checks after parsing.
struct Grammar {
  // CLI11 keeps references to the fields of `line` and to this object's own members and writes
  // through them while parsing. `line` must therefore outlive the Grammar, and the Grammar must
  // stay where it was built.
  explicit Grammar(CommandLine& line) {
    // CLI11 gives an App a -h,--help of its own; unless that is taken away first, registering the
    // same names below throws.
    app.set_help_flag();  // --help is one of the flags below, answered before any operand check
    app.add_flag("-e,--events", line.events);
    app.add_flag("-q,--quiet", line.quiet);
    app.add_flag("-a,--all-versions", line.all_versions);
    app.add_flag("-m,--manifest", line.manifest);
    app.add_flag("--png", line.png);
    app.add_flag("-l,--list", line.list);
    app.add_flag("-t,--tidy-names", line.tidy_names);
    app.add_flag("--everything", line.everything);
    app.add_flag("--repair", line.repair);
    app.add_flag("--force", line.force);
    help = app.add_flag("-h,--help");
    version = app.add_flag("-V,--version");
    // With TakeLast a repeated option is no error and the last value counts: --batch a --batch b
    // writes under b.
    batch = app.add_option("--batch", batch_folder)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The lower bound of 1 keeps 0 free to mean that --jobs was not given. A value that fails the
    // check makes CLI11's parse throw, which ParseValues() turns into a message.
    jobs = app.add_option("-j,--jobs", line.jobs)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
               ->check(CLI::Range(1, 4096));
    // A name without dashes makes this positional. Bound to a vector, it takes any number of
    // operands, so their count is left to TakeSingleRun() and TakeBatch().
    app.add_option("operands", operands);
  }

  CLI::App app;
  const CLI::Option* help = nullptr;
  const CLI::Option* version = nullptr;
  CLI::Option* batch = nullptr;
  CLI::Option* jobs = nullptr;
  std::string batch_folder;
  std::vector<std::string> operands;
};

// Sets the error and the usage line shown with it; returns false, for the callers' returns.
bool Refuse(CommandLine& line, std::string error, const char* usage) {
  // The action is not touched: it still has its initial value, UsageError, wherever this is
  // called.
  line.error = std::move(error);
  line.usage = usage;
  return false;
}

// An argument that begins with '-', taken apart as getopt would: "--name[=value]", or "-x"
// and what follows it in the same argument.
struct Spelling {
  // Needs at least two characters, since it reads argument[1]. "--jobs=4" gives the text "--jobs"
  // with a value attached, "-j4" gives "-j" with one, and "-eq" gives "-e" with "q" attached,
  // which the caller refuses because -e takes no value.
  explicit Spelling(const std::string& argument)
      : is_long(argument[1] == '-'),
        equals(is_long ? argument.find('=') : std::string::npos),
        text(is_long ? argument.substr(0, equals) : argument.substr(0, 2)),
        value_attached(is_long ? equals != std::string::npos : argument.size() > 2) {}

  // The initializers run in the order of these declarations, and later ones read earlier ones:
  // `text` needs `equals`, which needs `is_long`.
  bool is_long;
  std::size_t equals;
  std::string text;  // "--name" or "-x"
  bool value_attached;
};

// CLI11 reads more spellings than GNU getopt (short flags run together, "--flag=value")
// and lets --help win over an unrecognized option anywhere. The arguments up to "--" are
// first taken in order against the options of `grammar`, so that exactly the spellings of
// --help are accepted and the first wrong one, or --help, or --version, decides. Returns
// false when one of them did (the action or the error is in `line`).
bool TakeSpellingsInOrder(const Grammar& grammar, const std::vector<std::string>& arguments,
                          CommandLine& line) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") break;
    // A lone "-" and an empty argument count as operands. The test also guarantees the two
    // characters that Spelling needs.
    if (argument.size() < 2 || argument[0] != '-') continue;
    const Spelling spelling(argument);
    const CLI::Option* option = grammar.app.get_option_no_throw(spelling.text);
    const bool takes_value = option && option->get_items_expected_max() > 0;
    // Flags expect no items, so "--events=yes" fails on the last condition. The operands are
    // registered in the same App, hence the test that keeps their entry from being taken for an
    // option.
    if (!option || option->get_positional() || (spelling.value_attached && !takes_value)) {
      return Refuse(line, "unrecognized option '" + argument + "'", line.usage);
    }
    // Compared by pointer, so -h and --help are one case. CLI11 has not parsed anything yet, so
    // the option fields of `line` still hold their defaults when this returns.
    if (option == grammar.help || option == grammar.version) {
      line.action =
          option == grammar.help ? CommandLine::Action::Help : CommandLine::Action::Version;
      return false;
    }
    // The increment happens only when the value is the next argument, and steps over it so that it
    // is not checked as an option: in "--jobs --help" the value is "--help". When the option came
    // last, i reaches the size and there is no value to read.
    if (takes_value && !spelling.value_attached && ++i == arguments.size()) {
      return Refuse(line, MissingValue(spelling.text), line.usage);
    }
    // The output folder of a batch cannot be empty: "--batch=" would otherwise leave it to
    // whatever came next.
    const bool empty_value =
        spelling.value_attached ? argument.size() == spelling.equals + 1 : arguments[i].empty();
    // "--batch=" has size 8 with its '=' at 7, so it is caught here, as is "--batch" followed by
    // an empty argument. For a short option with its value attached, `equals` is npos and npos + 1
    // wraps to 0, which no size here equals; for a flag, arguments[i] is the flag itself. Neither
    // counts as empty.
    if (option == grammar.batch && empty_value) {
      return Refuse(line, "option '--batch' requires a folder, not an empty argument",
                    kBatchUsage);
    }
  }
  return true;
}

// CLI11's parse of the arguments that passed TakeSpellingsInOrder. Only a value can be
// wrong now, and only --jobs's can fail its check. Returns false on an error.
bool ParseValues(Grammar& grammar, const std::vector<std::string>& arguments, CommandLine& line) {
  try {
    // This overload of parse() expects the arguments last first, because it takes them off the
    // back, and it alters the vector; hence a reversed copy.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    grammar.app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // A bad number is reported in the program's own wording, e.g. "invalid argument '0' for
    // '--jobs'"; CLI11's text is the fallback when there is no --jobs value to name.
    const CLI::Option& jobs = *grammar.jobs;
    return Refuse(line,
                  jobs.count() > 0 && !jobs.results().empty()
                      ? "invalid argument '" + jobs.results().back() + "' for '--jobs'"
                      : error.what(),
                  grammar.batch->count() > 0 ? kBatchUsage : kUsage);
  }
  return true;
}

// --list writes nothing, so no option that only adds to what is written goes with it.
bool CheckListCombination(CommandLine& line) {
  // --tidy-names is let through, since it affects the file names that the listing prints. Of
  // several offending options the message names one, the first in the order --manifest, --png,
  // --everything.
  if (!line.list || !(line.manifest || line.png || line.everything)) return true;
  return Refuse(line,
                std::string("option '--list' writes nothing; it cannot be combined with '") +
                    (line.manifest ? "--manifest" : line.png ? "--png" : "--everything") + "'",
                kListUsage);
}

// --force goes only with --repair; --repair without --batch writes one file, so none of the
// options that add to what a run writes goes with it, nor --list.
bool CheckRepairCombination(CommandLine& line, bool batch) {
  if (line.force && !line.repair) {
    return Refuse(line, "option '--force' applies only with '--repair'", kRepairUsage);
  }
  if (!line.repair) return true;
  // Stands before the return for batches, so --list is refused with --repair there too.
  if (line.list) {
    return Refuse(line, "option '--list' writes nothing; it cannot be combined with '--repair'",
                  kListUsage);
  }
  // A batch still extracts each project and adds the repaired file to its folder, so the options
  // tested below keep their use.
  if (batch) return true;
  const char* other = line.manifest     ? "--manifest"
                      : line.png        ? "--png"
                      : line.everything ? "--everything"
                      : line.tidy_names ? "--tidy-names"
                                        : nullptr;
  if (!other) return true;
  return Refuse(line,
                std::string("option '--repair' writes only NEW_FILE; without '--batch' it "
                            "cannot be combined with '") + other + "'",
                kRepairUsage);
}

// "missing operand" or "extra operand '...'" for a run that takes exactly two operands.
std::string OperandCountError(const std::vector<std::string>& operands) {
  // Must not be called with exactly two operands, since operands[2] would then be past the end.
  // The operands a, out, b give "extra operand 'b'".
  return operands.size() < 2 ? "missing operand" : "extra operand '" + operands[2] + "'";
}

// A single run: PROJECT OUTPUT_FOLDER, or with --list PROJECT [OUTPUT_FOLDER].
void TakeSingleRun(Grammar& grammar, CommandLine& line) {
  std::vector<std::string>& operands = grammar.operands;
  // Comes first, so a --jobs without --batch is reported even when the operands are wrong too.
  if (grammar.jobs->count() > 0) {
    Refuse(line, "option '--jobs' applies only with '--batch'", kBatchUsage);
    return;
  }
  if (line.list) {
    line.usage = kListUsage;
    if (operands.empty() || operands.size() > 2) {
      line.error = operands.empty() ? "missing operand" : OperandCountError(operands);
      return;
    }
    // Filled in so that the two-operand check below holds for --list as well.
    if (operands.size() == 1) operands.push_back(".");
  }
  // Cannot replace kListUsage set above, since CheckRepairCombination() has already refused --list
  // together with --repair.
  if (line.repair) line.usage = kRepairUsage;
  if (operands.size() != 2) {
    line.error = OperandCountError(operands);
    return;
  }
  // empty() has to be tested first, because back() on an empty string is undefined. A trailing '/'
  // would name a folder, and --repair writes a single file.
  if (line.repair && (operands[1].empty() || operands[1].back() == '/')) {
    line.error = "NEW_FILE must name a file: '" + operands[1] + "'";
    return;
  }
  // The checks are over at this point; one added below this line would leave the action at Run
  // although an error was set.
  line.action = CommandLine::Action::Run;
  line.project = operands[0];
  if (line.repair) {
    line.new_file = operands[1];
  } else {
    line.output_folder = operands[1];
  }
}

// A batch: --batch OUTPUT_FOLDER PROJECT..., no two PROJECTs into one resource folder.
void TakeBatch(Grammar& grammar, CommandLine& line) {
  line.usage = kBatchUsage;
  if (grammar.operands.empty()) {
    line.error = "missing operand";
    return;
  }
  // Projects sharing a resource folder would write into the same tree, possibly at the same time,
  // so the whole batch is refused, not just the later ones. The same PROJECT given twice is such a
  // clash too. An empty text means that there is none.
  line.error = Clashes(grammar.batch_folder, grammar.operands);
  if (!line.error.empty()) return;
  line.action = CommandLine::Action::Batch;
  line.output_folder = grammar.batch_folder;
  // The operands are moved out last, after Clashes() has read them; nothing uses them in the
  // Grammar afterwards.
  line.projects = std::move(grammar.operands);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.usage = kUsage;
  Grammar grammar(line);
  // A stage that returns false has already recorded its outcome in `line`, which may be --help or
  // --version instead of an error. The || also delays reading the count of --batch until
  // ParseValues() has run; before that it is 0 even if the option was given.
  if (!TakeSpellingsInOrder(grammar, arguments, line) || !ParseValues(grammar, arguments, line) ||
      !CheckListCombination(line) || !CheckRepairCombination(line, grammar.batch->count() > 0)) {
    return line;
  }
  if (grammar.batch->count() == 0) {
    TakeSingleRun(grammar, line);
  } else {
    TakeBatch(grammar, line);
  }
  return line;
}

}  // namespace korvane::cli
