// korvane_window_screenshot PROJECT OUTPUT_FOLDER PNG: shows the window, chooses PROJECT and
// OUTPUT_FOLDER as a user would in the two dialogs, runs the extraction, and saves a picture
// of the window as the run left it.
// korvane_window_screenshot --folder-browser MEDIA_ROOT PNG: saves a picture of the folder
// browser as it opens, its top level listing the home folder, the folders under MEDIA_ROOT
// as removable volumes, and "/".
// Both are used by scripts/screenshot for the README; the pictures have as many pixels per
// logical pixel as QT_SCALE_FACTOR says.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTest>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#include "folder_browser.h"
#include "gui_test_support.h"
#include "program_resources.h"
#include "window_texts.h"

using namespace korvane;

namespace {

int WindowPicture(const char* project, const char* output_folder, const char* png) {
  gui_test::WindowUnderTest form;
  form->show();
  if (!QTest::qWaitForWindowExposed(form.window.get())) return 1;
  if (!gui_test::MakeReady(form, project, output_folder) || !gui_test::RunAndWait(form)) {
    std::fprintf(stderr, "the run did not complete: %s\n", qPrintable(form->Log->text()));
    return 1;
  }
  // Let the last updates paint before the picture is taken.
  QTest::qWait(200);
  if (!form->grab().save(QString::fromLocal8Bit(png))) return 1;
  std::printf("%s\n", qPrintable(form->Log->text()));
  return 0;
}

int FolderBrowserPicture(const char* media_root, const char* png) {
  FolderBrowserPlaces places;
  places.home = QDir::homePath();
  places.media_roots = {QString::fromLocal8Bit(media_root)};
  FolderBrowser browser(QString::fromUtf8(texts::kFolderPrompt), nullptr, places);
  browser.show();
  if (!QTest::qWaitForWindowExposed(&browser)) return 1;
  // The entries' icons and expanders come as Qt lists their folders in the background.
  QTest::qWait(500);
  return browser.grab().save(QString::fromLocal8Bit(png)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool browser = argc == 4 && std::strcmp(argv[1], "--folder-browser") == 0;
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: korvane_window_screenshot PROJECT OUTPUT_FOLDER PNG\n"
                 "       korvane_window_screenshot --folder-browser MEDIA_ROOT PNG\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setWindowIcon(ProgramIcon());
  InstallWindowFonts();
  // Qt's own texts in Polish, as the program has them ("Anuluj").
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  return browser ? FolderBrowserPicture(argv[2], argv[3]) : WindowPicture(argv[1], argv[2], argv[3]);
}
