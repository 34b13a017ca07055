// korvane_window_screenshot PROJECT OUTPUT_FOLDER PNG: shows the window, chooses PROJECT and
// OUTPUT_FOLDER as a user would in the two dialogs, runs the extraction, and saves a picture
// of the window as the run left it. Used by scripts/screenshot for the README.
#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <cstdio>

#include "gui_test_support.h"
#include "program_resources.h"

using namespace korvane;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvane_window_screenshot PROJECT OUTPUT_FOLDER PNG\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setWindowIcon(ProgramIcon());
  InstallWindowFonts();

  gui_test::WindowUnderTest form;
  form->show();
  if (!QTest::qWaitForWindowExposed(form.window.get())) return 1;
  if (!gui_test::MakeReady(form, argv[1], argv[2]) || !gui_test::RunAndWait(form)) {
    std::fprintf(stderr, "the run did not complete: %s\n", qPrintable(form->Log->text()));
    return 1;
  }
  // Let the last updates paint before the picture is taken.
  QTest::qWait(200);
  if (!form->grab().save(QString::fromLocal8Bit(argv[3]))) return 1;
  std::printf("%s\n", qPrintable(form->Log->text()));
  return 0;
}
