// korvane: start-up of the window program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "accepted_versions.h"
#include "application_error.h"
#include "common/format_versions.h"
#include "common/help_paragraph.h"
#include "main_window.h"
#include "program_resources.h"
#include "selection_dialogs.h"
#include "version.h"

namespace {

constexpr char kUsageBeforeVersions[] =
    "Usage: korvane [--all-versions] [--everything] [PROJECT]\n"
    "Opens the Korvane window, which extracts the media embedded in a GM6 project file.\n"
    "PROJECT, when given, is opened at start as if chosen with the Otwórz button.\n"
    "\n";
constexpr char kUsageAfterVersions[] =
    "  --everything  also write what the sections after the backgrounds hold: scripts\n"
    "             and code (.gml), objects, rooms, paths, fonts and time lines (JSON),\n"
    "             the game information (.rtf) and the resource tree\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// The usage with --all-versions' line, whose versions come from the table, broken as the
// typed-out lines are.
const std::string& UsageText() {
  constexpr std::size_t kIndent = 13;
  constexpr std::size_t kWidth = 82;
  static const std::string text =
      kUsageBeforeVersions +
      korvane::HelpParagraph("  --all-versions  ",
                             "also open the other versions of the project format: " +
                                 korvane::OtherVersionsText(),
                             kIndent, kWidth) +
      kUsageAfterVersions;
  return text;
}

enum class StartAction { Window, Help, Version, UsageError };

struct StartRequest {
  StartAction action = StartAction::Window;
  bool all_versions = false;
  bool everything = false;
  std::optional<std::string> project;  // the file system's bytes, as given
  const char* bad_argument = nullptr;
};

// Read before the application object exists, so that --help and --version work without a
// display. Arguments after the first are ignored, as a file manager may pass several.
StartRequest ParseArguments(int argc, char** argv) {
  StartRequest request;
  // The options come first, in either order.
  for (; argc >= 2; --argc, ++argv) {
    if (std::strcmp(argv[1], "--all-versions") == 0) {
      request.all_versions = true;
    } else if (std::strcmp(argv[1], "--everything") == 0) {
      request.everything = true;
    } else {
      break;
    }
  }
  if (argc < 2) return request;
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0) {
    request.action = StartAction::Help;
  } else if (std::strcmp(first, "--version") == 0) {
    request.action = StartAction::Version;
  } else if (std::strcmp(first, "--") == 0) {
    if (argc > 2) request.project = argv[2];
  } else if (first[0] == '-' && first[1] != '\0') {
    request.action = StartAction::UsageError;
    request.bad_argument = first;
  } else {
    request.project = first;
  }
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, which the writers absorb
  // like a full disk; without this the limit's signal would end the whole program.
  std::signal(SIGXFSZ, SIG_IGN);
  const StartRequest request = ParseArguments(argc, argv);
  switch (request.action) {
    case StartAction::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case StartAction::Version:
      std::printf("korvane %s\n", korvane::kProgramVersion);
      return 0;
    case StartAction::UsageError:
      std::fprintf(stderr, "korvane: unknown option '%s'\n%s", request.bad_argument,
                   UsageText().c_str());
      return 2;
    case StartAction::Window: break;
  }
  if (request.all_versions) korvane::SetWindowAcceptedVersions(korvane::AcceptedVersions::All);
  if (request.everything) korvane::SetWindowEverything(true);

  // The application object, with the title that captions its error box.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("korvane"));
  QApplication::setApplicationVersion(QString::fromLatin1(korvane::kProgramVersion));
  QGuiApplication::setDesktopFileName(QStringLiteral("korvane"));
  QApplication::setWindowIcon(korvane::ProgramIcon());
  korvane::InstallWindowFonts();
  // Every text of the program is Polish, so Qt's own texts in its dialogs are too.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }

  // The window; as the only top-level window it carries the task bar entry.
  // Start-up owns it; a run's worker is handed a reference to the window that started it.
  auto window = std::make_unique<korvane::TForm1>(std::make_unique<korvane::QtSelectionDialogs>());
  // The message loop runs until the window has closed.
  QObject::connect(window.get(), &korvane::TForm1::Closed, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window->show();
  if (request.project) {
    // "Open with": the open flow on the named file once the window is up.
    // A relative path is taken from the folder the program was started in, byte for byte.
    std::string project = *request.project;
    if (project.empty() || project[0] != '/') {
      project = QFile::encodeName(QDir::currentPath()).toStdString() + "/" + project;
    }
    QTimer::singleShot(0, window.get(), [&window, project] {
      korvane::RunGuarded(window.get(), [&] { window->OpenProject(project); });
    });
  }

  const int status = QApplication::exec();
  // Should the loop end while a run is still going, let it wind up before the window goes.
  window->LetRunsEnd();
  window.reset();
  return status;
}
