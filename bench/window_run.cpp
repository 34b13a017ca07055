// korvane-bench-window PROJECT OUTPUT_FOLDER: one extraction through the window, for timing
// against korvane-cli. The window opens (on whatever Qt platform QT_QPA_PLATFORM names;
// bench/run uses offscreen), the open and folder flows are answered with the two paths, the
// extract button is clicked, and the program ends when the run has ended. The window shows
// the log and the progress bar as it does for a user; only the dialogs are scripted.
#include <QApplication>
#include <QEventLoop>

#include <cstdio>

#include "gui_test_support.h"
#include "program_resources.h"
#include "texts.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane-bench-window PROJECT OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication application(argc, argv);
  korvane::InstallWindowFonts();
  korvane::gui_test::WindowUnderTest form;
  form->show();
  if (!korvane::gui_test::MakeReady(form, argv[1], argv[2])) {
    std::fprintf(stderr, "korvane-bench-window: the window did not get ready to extract\n");
    return 1;
  }
  // Woken by the end of the run itself rather than by polling, so that the waiting adds no
  // work to the UI thread.
  QEventLoop loop;
  QObject::connect(form.window.get(), &korvane::TForm1::RunEnded, &loop, &QEventLoop::quit);
  form->BExtract->click();
  if (form->IsRunning()) loop.exec();
  const QString status = form->Log->text();
  std::fprintf(stderr, "%s\n", qPrintable(status));
  return status.startsWith(QString::fromUtf8(korvane::texts::kSummaryBefore)) ? 0 : 1;
}
