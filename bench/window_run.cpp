// korvane-bench-window PROJECT OUTPUT_FOLDER: one extraction through the window, for timing
// against korvane-cli. The window opens (on whatever Qt platform QT_QPA_PLATFORM names;
// bench/run uses offscreen), the open and folder flows are answered with the two paths, the
// extract button is clicked, and the program ends when the run has ended. The window shows
// the log and the progress bar as it does for a user; only the dialogs are scripted.
// Prints the log's size on stdout ("log_lines N" and "log_text_bytes N", the text in UTF-8
// without line breaks), for bench/run's memory bound.
//
// korvane-bench-window --startup PROJECT OUTPUT_FOLDER: the same up to the click, then ends:
// the window's own start-up memory (Qt, fonts, the window), which bench/run subtracts.
#include <QApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstring>

#include "gui_test_support.h"
#include "program_resources.h"
#include "common/texts.h"

int main(int argc, char** argv) {
  const bool startup_only = argc == 4 && std::strcmp(argv[1], "--startup") == 0;
  if (argc != 3 && !startup_only) {
    std::fprintf(stderr, "usage: korvane-bench-window [--startup] PROJECT OUTPUT_FOLDER\n");
    return 2;
  }
  const char* project = argv[argc - 2];
  const char* output = argv[argc - 1];
  QApplication application(argc, argv);
  korvane::InstallWindowFonts();
  korvane::gui_test::WindowUnderTest form;
  form->show();
  if (!korvane::gui_test::MakeReady(form, project, output)) {
    std::fprintf(stderr, "korvane-bench-window: the window did not get ready to extract\n");
    return 1;
  }
  if (startup_only) {
    QCoreApplication::processEvents();
    return 0;
  }
  // Woken by the end of the run itself rather than by polling, so that the waiting adds no
  // work to the UI thread.
  QEventLoop loop;
  QObject::connect(form.window.get(), &korvane::TForm1::RunEnded, &loop, &QEventLoop::quit);
  form->BExtract->click();
  if (form->IsRunning()) loop.exec();
  const QString status = form->Log->text();
  std::fprintf(stderr, "%s\n", qPrintable(status));
  std::size_t text_bytes = 0;
  for (int line = 0; line < form->Logwin->LineCount(); ++line) {
    text_bytes += std::size_t(form->Logwin->LineText(line).toUtf8().size());
  }
  std::printf("log_lines %d\nlog_text_bytes %zu\n", form->Logwin->LineCount(), text_bytes);
  return status.startsWith(QString::fromUtf8(korvane::texts::kSummaryBefore)) ? 0 : 1;
}
