#include "command_line.h"

namespace korvane::cli {

const char kUsage[] = "Usage: korvane-cli [--events] [--quiet] PROJECT OUTPUT_FOLDER\n";

const char kHelp[] =
    "Usage: korvane-cli [OPTION]... PROJECT OUTPUT_FOLDER\n"
    "Extract the images, sounds and icon embedded in the GM6 project file PROJECT\n"
    "into the folder OUTPUT_FOLDER/NAME_(zasoby), where NAME is PROJECT's file name.\n"
    "\n"
    "  -e, --events   print every change to the window as one JSON object per line\n"
    "                 on standard output, and nothing else there\n"
    "  -q, --quiet    print neither the log nor the progress bar; the summary and\n"
    "                 errors still go to standard error\n"
    "  -a, --all-versions\n"
    "                 also read the other versions of the project format: 5.0, 5.1\n"
    "                 and 5.3 (.gmd), 7.0 and 8.0 (.gmk), 8.1 (.gm81), into the same\n"
    "                 tree with the same log; images that 8.x stores as pixels are\n"
    "                 written as 32-bit BMP files with alpha, its sounds as stored\n"
    "      --png      write every image (loading-bar images, loading image, sprite\n"
    "                 subimages, background images) as PNG, NAME.png, with the\n"
    "                 transparency the game had: the colour of the bottom-left pixel\n"
    "                 of a sprite or background whose transparent flag is set, the\n"
    "                 alpha of version 8; an image that cannot be converted is\n"
    "                 written as stored, followed by the line\n"
    "                 \"   Nie przekształcono do PNG: REASON.\"\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "By default the log is printed on standard output as it is written (headings in\n"
    "bold on a terminal), a progress bar is drawn on standard error when it is a\n"
    "terminal, and status lines and error messages go to standard error.\n"
    "\n"
    "An item whose file was not written in full gets a second line saying why:\n"
    "\"   Nie zapisano: REASON.\", or \"   Uszkodzone dane, plik jest pusty.\" when its\n"
    "stored data is damaged (the file is then empty and the run goes on); the\n"
    "summary then ends \", nie zapisano M.\". Files are written under a temporary\n"
    "name and renamed into place when complete. PROJECT is not read while another\n"
    "program holds a write lock or an exclusive flock on it.\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP stops the run at the current item, removes the file\n"
    "it was writing and gives the summary.\n"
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
    "  6  the project was read to its end, but some files were not written\n"
    "  7  standard output could not be written\n"
    "  129  stopped by SIGHUP\n"
    "  130  stopped by SIGINT\n"
    "  143  stopped by SIGTERM\n"
    "\n"
    "Examples:\n"
    "  korvane-cli game.gm6 ~/media        extract into ~/media/game.gm6_(zasoby)\n"
    "  korvane-cli --events game.gm6 out   the same, as JSON lines for a script\n"
    "  korvane-cli --all-versions old.gmk ~/media\n"
    "                                      a version-8.0 project into ~/media/old.gmk_(zasoby)\n"
    "  korvane-cli --png game.gm6 ~/media  every image as PNG, with transparency\n"
    "\n"
    "Full documentation: man korvane-cli; the window program: man korvane\n";

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> positional;
  bool options_end = false;
  for (const std::string& argument : arguments) {
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
    } else if (argument == "--") {
      options_end = true;
    } else if (argument == "--events" || argument == "-e") {
      line.events = true;
    } else if (argument == "--quiet" || argument == "-q") {
      line.quiet = true;
    } else if (argument == "--all-versions" || argument == "-a") {
      line.all_versions = true;
    } else if (argument == "--png") {
      line.png = true;
    } else if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (argument == "--version" || argument == "-V") {
      line.action = CommandLine::Action::Version;
      return line;
    } else {
      line.error = "unrecognized option '" + argument + "'";
      return line;
    }
  }
  if (positional.size() != 2) {
    line.error = positional.size() < 2 ? "missing operand" : "extra operand '" + positional[2] + "'";
    return line;
  }
  line.action = CommandLine::Action::Run;
  line.project = positional[0];
  line.output_folder = positional[1];
  return line;
}

}  // namespace korvane::cli
