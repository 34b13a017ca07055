// Runs through the window: BExtractClick, the worker and Execute against the real controls.
// A whole run, the Running state, runs that stop before the walk or inside it, two runs in
// a row, and closing the window while a run is going on.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <filesystem>
#include <utility>

#include "run/extraction_run.h"
#include "gui_test_support.h"
#include "recording_window.h"
#include "common/texts.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;
namespace fx = korvane::fixture;

namespace {

// Every file under `folder`, relative to it, with its contents.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] = fx::ReadFile(entry.path());
    }
  }
  return files;
}

// Whether this process holds `path` open.
bool HeldOpen(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == path) return true;
  }
  return false;
}

std::vector<LogLine> CompleteProjectLog() {
  return {{"Obrazy z loadingu", true}, {" Back progress bar image", false},
          {" Front progress bar image", false}, {" Loading image", false},
          {"Ikona:", true}, {" Jest.", false},
          {"Soundy:", true}, {" snd_boom (boom.wav)", false},
          {"Sprity:", true}, {" spr_hero", false},
          {"   Subimage 0", false}, {"   Subimage 1", false},
          {"Backgroundy:", true}, {" bg_sky", false}};
}

// Many sprites with several subimages each, every payload different: a run that lasts.
fx::Project LargeProject(int sprites, int subimages, std::map<std::string, std::string>* files) {
  fx::Project project = fx::CompleteProject();
  project.sprites.clear();
  for (int s = 0; s < sprites; ++s) {
    fx::Sprite sprite{true, "spr_" + std::to_string(s), {}, {}};
    for (int i = 0; i < subimages; ++i) {
      std::string payload = "sprite " + std::to_string(s) + " subimage " + std::to_string(i) + " ";
      while (payload.size() < 3000) payload += char('a' + (payload.size() * 7 + s + i) % 26);
      sprite.subimages.push_back(fx::Block::Zlib(payload));
      if (files) (*files)["Sprity/" + sprite.name + "_" + std::to_string(i) + ".bmp"] = payload;
    }
    project.sprites.push_back(std::move(sprite));
  }
  return project;
}

struct WindowState {
  QString status;
  QString log;
  int position;
  int maximum;
};

WindowState StateOf(const WindowUnderTest& form) {
  return {form->Log->text(), ToString(ReadLog(*form->Logwin)), form->PBar->value(), form->PBar->maximum()};
}

}  // namespace

// Shows the window and makes it Ready on `project`, with `output` made as a fresh folder.
bool ShowReady(WindowUnderTest& form, const std::string& project, const std::string& output) {
  std::filesystem::create_directory(output);
  form->show();
  return MakeReady(form, project, output);
}

// The complete project in a folder of its own and a window over it, to be driven to Ready
// with the output folder "wyniki" beside the project.
struct CompleteProjectWindow {
  fx::TempDir temp;
  std::string project = WriteProject(temp, "gra.gm6", fx::CompleteProject());
  std::string output = temp / "wyniki";
  WindowUnderTest form;
  bool ShowReady() { return ::ShowReady(form, project, output); }
};

class ExtractionTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  void wholeRun() {
    CompleteProjectWindow ready;
    QVERIFY(ready.ShowReady());
    auto& [temp, project, output, form] = ready;

    // The log is disabled before the walk adds its first line.
    bool log_enabled_at_first_line = true;
    bool buttons_enabled_at_first_line = true;
    bool first = true;
    connect(form->Logwin, &LogView::LineAdded, this, [&] {
      if (!first) return;
      first = false;
      log_enabled_at_first_line = form->Logwin->isEnabled();
      buttons_enabled_at_first_line =
          form->BOpen->isEnabled() || form->BSelect->isEnabled() || form->BExtract->isEnabled();
    });

    form->BExtract->click();
    // Running: the three buttons are disabled at once, in the click itself.
    QVERIFY(form->IsRunning());
    QVERIFY(!form->BOpen->isEnabled());
    QVERIFY(!form->BSelect->isEnabled());
    QVERIFY(!form->BExtract->isEnabled());
    QVERIFY(WaitUntil([&] { return !form->IsRunning(); }));

    QVERIFY(!first);
    QVERIFY(!log_enabled_at_first_line);
    QVERIFY(!buttons_enabled_at_first_line);
    QCOMPARE(ToString(ReadLog(*form->Logwin)), ToString(CompleteProjectLog()));
    QCOMPARE(form->Log->text(), QStringLiteral("Wyciągnięto 8 plik(ów.)"));
    QCOMPARE(form->PBar->maximum(), int(std::filesystem::file_size(project)));
    QCOMPARE(form->PBar->value(), form->PBar->maximum());
    for (QWidget* control : {static_cast<QWidget*>(form->BOpen), static_cast<QWidget*>(form->BSelect),
                             static_cast<QWidget*>(form->BExtract), static_cast<QWidget*>(form->Logwin)}) {
      QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }
    QCOMPARE(form->EFPath->toPlainText(), Q(project));
    QCOMPARE(form->EDPath->toPlainText(), Q(output));

    const std::map<std::string, std::string> expected{
        {"Obrazy z loadingu/BackLoadingBar.bmp", "back bar pixels"},
        {"Obrazy z loadingu/FrontLoadingBar.bmp", "front bar pixels"},
        {"Obrazy z loadingu/LoadingImage.bmp", "loading image pixels"},
        {"Ikona/ikona.ico", std::string("\x00\x00\x01\x00 icon", 10)},
        {"Soundy/snd_boom--boom.wav", "RIFF boom"},
        {"Sprity/spr_hero_0.bmp", "hero 0"},
        {"Sprity/spr_hero_1.bmp", "hero 1"},
        {"Backgroundy/bg_sky.bmp", "sky"}};
    QVERIFY(FilesUnder(output + "/gra.gm6_(zasoby)") == expected);
    QVERIFY(!HeldOpen(project));
  }

  void runStoppedBeforeTheWalk_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");  // empty: the status line keeps its text
    QTest::addColumn<bool>("box");
    QTest::newRow("output folder removed") << "remove folder" << "" << true;
    QTest::newRow("output folder replaced by a file") << "folder is a file" << "" << true;
    QTest::newRow("output folder missing and project invalid") << "remove folder, bad project" << ""
                                                             << true;
    QTest::newRow("project deleted") << "delete project" << "Nie można odczytać pliku." << false;
    QTest::newRow("project of 7 bytes") << "7 bytes" << "Nie można odczytać pliku." << false;
    QTest::newRow("wrong signature") << "bad signature" << "Nieprawidłowy plik GM6." << false;
    QTest::newRow("version 601") << "version 601"
                                 << "Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )" << false;
    QTest::newRow("wrong signature and version") << "bad both" << "Nieprawidłowy plik GM6." << false;
  }

  // After a complete run the inputs change; the next run stops at the folder test or the
  // header check and leaves the log and the progress bar as the first run left them.
  void runStoppedBeforeTheWalk() {
    QFETCH(QString, change);
    QFETCH(QString, status);
    QFETCH(bool, box);
    CompleteProjectWindow ready;
    QVERIFY(ready.ShowReady());
    auto& [temp, project, output, form] = ready;
    QVERIFY(RunAndWait(form));
    const WindowState before = StateOf(form);
    QCOMPARE(before.status, QStringLiteral("Wyciągnięto 8 plik(ów.)"));

    fx::Project altered = fx::CompleteProject();
    if (change.contains("remove folder")) std::filesystem::remove_all(output);
    if (change == "folder is a file") {
      std::filesystem::remove_all(output);
      fx::WriteFile(output, "not a folder");
    }
    if (change == "delete project") std::filesystem::remove(project);
    if (change == "7 bytes") fx::WriteFile(project, fx::Serialize(altered).substr(0, 7));
    if (change.contains("bad project") || change == "bad signature") altered.signature = 1234320;
    if (change == "version 601") altered.version = 601;
    if (change == "bad both") {
      altered.signature = 7;
      altered.version = 5;
    }
    if (change.contains("bad") || change == "version 601") fx::WriteFile(project, fx::Serialize(altered));

    BoxWatcher boxes;
    QVERIFY(RunAndWait(form));
    const WindowState after = StateOf(form);
    QCOMPARE(after.status, status.isEmpty() ? before.status : status);
    QVERIFY2(after.log == before.log, "the log changed");
    QCOMPARE(after.position, before.position);
    QCOMPARE(after.maximum, before.maximum);
    QCOMPARE(int(boxes.seen.size()), box ? 1 : 0);
    if (box) {
      QCOMPARE(boxes.seen[0].caption, QStringLiteral("Korvane - Błąd"));
      QCOMPARE(boxes.seen[0].text, QStringLiteral("Folder %1 nie istnieje.").arg(Q(output)));
      QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
      QCOMPARE(boxes.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    for (QWidget* control : {static_cast<QWidget*>(form->BOpen), static_cast<QWidget*>(form->BSelect),
                             static_cast<QWidget*>(form->BExtract), static_cast<QWidget*>(form->Logwin)}) {
      QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }
  }

  // The run does not end, and the buttons stay disabled, until the box is closed.
  void boxHoldsTheRun() {
    CompleteProjectWindow ready;
    QVERIFY(ready.ShowReady());
    auto& [temp, project, output, form] = ready;
    std::filesystem::remove_all(output);
    BoxWatcher boxes;
    boxes.keep_open_polls = 20;
    int ended_while_open = 0;
    int enabled_while_open = 0;
    boxes.while_open = [&] {
      if (!form->IsRunning()) ++ended_while_open;
      if (form->BOpen->isEnabled() || form->BSelect->isEnabled() || form->BExtract->isEnabled()) {
        ++enabled_while_open;
      }
    };
    QVERIFY(RunAndWait(form));
    QCOMPARE(int(boxes.seen.size()), 1);
    QCOMPARE(ended_while_open, 0);
    QCOMPARE(enabled_while_open, 0);
    QVERIFY(form->BOpen->isEnabled() && form->BSelect->isEnabled() && form->BExtract->isEnabled());
  }

  // The second run of the same inputs clears the first run's log and writes it anew.
  void twoRunsInARow() {
    CompleteProjectWindow ready;
    QVERIFY(ready.ShowReady());
    auto& [temp, project, output, form] = ready;
    QVERIFY(RunAndWait(form));
    form->Log->setText(QStringLiteral("marker"));
    QVERIFY(RunAndWait(form));
    QCOMPARE(ToString(ReadLog(*form->Logwin)), ToString(CompleteProjectLog()));
    QCOMPARE(form->Log->text(), QStringLiteral("Wyciągnięto 8 plik(ów.)"));
    QCOMPARE(int(FilesUnder(output + "/gra.gm6_(zasoby)").size()), 8);
  }

  // A run of 10,000 items through the window: the log holds exactly the lines the run
  // adds, in order, each with the style in force when it was added, and the bar took every
  // position the run set, in order. The same run recorded without a window gives what the
  // run does. The view takes lines in at the screen's pace and the bar is painted on a
  // beat, so this shows that only the painting is coalesced, never an operation.
  void longRunCarriesOutEveryOperation() {
    fx::TempDir temp;
    const std::string project = WriteProject(temp, "duzy.gm6", LargeProject(2000, 5, nullptr));
    fx::RecordingWindow recorded(project, temp / "nagranie");
    std::filesystem::create_directory(temp / "nagranie");
    QCOMPARE(int(Execute(recorded).outcome), int(RunOutcome::WalkCompleted));
    std::vector<std::string> expected_log = recorded.StyledLog();
    QVERIFY(expected_log.size() > 10000);

    // The positions a progress bar shows for the run's settings, in order: a position is
    // held within the range, a range that leaves the position outside resets the bar, and
    // a position equal to the one shown changes nothing.
    std::vector<int> expected_positions;
    {
      long long minimum = 0, maximum = 100, value = -1;  // a new bar: reset
      for (const std::string& op : recorded.operations) {
        const auto number = [&](std::size_t at) { return std::stoll(op.substr(at)); };
        if (op.rfind("pbar.min ", 0) == 0) {
          minimum = number(9);
          maximum = std::max(minimum, maximum);
        } else if (op.rfind("pbar.max ", 0) == 0) {
          maximum = number(9);
          minimum = std::min(minimum, maximum);
        } else if (op.rfind("pbar.pos ", 0) == 0) {
          const long long shown = std::clamp(number(9), minimum, maximum);
          if (shown != value) expected_positions.push_back(int(value = shown));
          continue;
        } else {
          continue;
        }
        if (value < minimum - 1 || value > maximum) value = minimum - 1;
      }
    }
    QVERIFY(expected_positions.size() > 10000);

    const std::string output = temp / "wyniki";
    WindowUnderTest form;
    QVERIFY(ShowReady(form, project, output));
    form->PBar->reset();
    std::vector<int> positions;
    connect(form->PBar, &QProgressBar::valueChanged, this, [&](int value) { positions.push_back(value); });
    QVERIFY(RunAndWait(form));

    std::vector<std::string> shown_log;
    for (const LogLine& line : ReadLog(*form->Logwin)) {
      shown_log.push_back((line.bold ? "bold:" : "plain:") + line.text.toStdString());
    }
    QCOMPARE(shown_log.size(), expected_log.size());
    for (std::size_t i = 0; i < shown_log.size(); ++i) {
      QVERIFY2(shown_log[i] == expected_log[i],
               qPrintable(QStringLiteral("line %1: %2 instead of %3")
                              .arg(i).arg(Q(shown_log[i]), Q(expected_log[i]))));
    }
    QCOMPARE(positions.size(), expected_positions.size());
    QVERIFY(positions == expected_positions);
    QCOMPARE(form->Log->text(), Q(recorded.LastStatus()));
    // The view ends on the newest line.
    QVERIFY(WaitUntil([&] {
      return !form->Logwin->LineRect(form->Logwin->LineCount() - 1).isEmpty();
    }));
    QCOMPARE(form->Logwin->verticalScrollBar()->value(), form->Logwin->verticalScrollBar()->maximum());
  }

  // A project file that cuts the walk short: no box; the log ends with the cut-short line,
  // plain; the summary counts what was stored and says ", przerwano"; the bar is full.
  void walkCutShort_data() {
    QTest::addColumn<bool>("negativeLength");  // else the file ends inside a subimage
    QTest::addColumn<bool>("backBarBlocked");  // a folder stands where the back bar goes
    QTest::addColumn<int>("lines");            // lines of the complete log before the end
    QTest::addColumn<QString>("status");
    QTest::newRow("file ends inside a block") << false << false << 11
                                              << QStringLiteral("Wyciągnięto 6 plik(ów.), przerwano.");
    QTest::newRow("file ends inside a block, a file not written")
        << false << true << 11 << QStringLiteral("Wyciągnięto 5 plik(ów.), nie zapisano 1, przerwano.");
    QTest::newRow("negative length") << true << false << 7
                                     << QStringLiteral("Wyciągnięto 4 plik(ów.), przerwano.");
    QTest::newRow("negative length, a file not written")
        << true << true << 7 << QStringLiteral("Wyciągnięto 3 plik(ów.), nie zapisano 1, przerwano.");
  }

  void walkCutShort() {
    QFETCH(bool, negativeLength);
    QFETCH(bool, backBarBlocked);
    QFETCH(int, lines);
    QFETCH(QString, status);
    fx::TempDir temp;
    fx::Project complete = fx::CompleteProject();
    if (negativeLength) complete.sounds[0].data->DeclareLength(-2);
    std::vector<fx::Mark> marks;
    std::string bytes = fx::Serialize(complete, &marks);
    // Cut inside the second subimage of the sprite.
    if (!negativeLength) bytes.resize(std::size_t(fx::MarkOffset(marks, "sprite[0].slot[0]") + 6));
    const std::string project = temp / "gra.gm6";
    fx::WriteFile(project, bytes);
    const std::string output = temp / "wyniki";
    if (backBarBlocked) {
      std::filesystem::create_directories(output + "/gra.gm6_(zasoby)/Obrazy z loadingu/BackLoadingBar.bmp");
    }
    WindowUnderTest form;
    QVERIFY(ShowReady(form, project, output));
    BoxWatcher boxes;
    QVERIFY(RunAndWait(form));
    QCOMPARE(int(boxes.seen.size()), 0);
    std::vector<LogLine> expected = CompleteProjectLog();
    expected.resize(std::size_t(lines));
    if (backBarBlocked) {
      expected.insert(expected.begin() + 2, {QStringLiteral("   Nie zapisano: w tym miejscu jest folder."), false});
    }
    expected.push_back({QStringLiteral("Przerwano: plik projektu jest uszkodzony lub niekompletny."), false});
    QCOMPARE(ToString(ReadLog(*form->Logwin)), ToString(expected));
    QCOMPARE(form->Log->text(), status);
    QCOMPARE(form->PBar->value(), form->PBar->maximum());
    QCOMPARE(form->PBar->maximum(), int(bytes.size()));
    QVERIFY(form->BOpen->isEnabled() && form->BExtract->isEnabled() && form->Logwin->isEnabled());
  }

  // The worker's thread cannot be created: the system's reason in the application's error
  // box, and the three buttons stay disabled.
  void threadCannotBeCreated() {
    fx::TempDir temp;
    const std::string project = WriteProject(temp, "gra.gm6", fx::CompleteProject());
    WindowUnderTest form;
    form->show();
    QVERIFY(MakeReady(form, project, temp.path()));
    // A default stack far larger than the address space can hold makes every new thread fail.
    pthread_attr_t original;
    QCOMPARE(pthread_getattr_default_np(&original), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
    QCOMPARE(pthread_setattr_default_np(&huge), 0);
    BoxWatcher boxes;
    form->BExtract->click();
    QCOMPARE(pthread_setattr_default_np(&original), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&original);

    QVERIFY(!form->IsRunning());
    QVERIFY(WaitUntil([&] { return !boxes.seen.empty(); }));
    QCOMPARE(boxes.seen[0].caption, QStringLiteral("Korvane"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen[0].text, Q(std::generic_category().message(EAGAIN)));
    QVERIFY(!form->BOpen->isEnabled() && !form->BSelect->isEnabled() && !form->BExtract->isEnabled());
    QCOMPARE(form->Log->text(), QString::fromUtf8(texts::kFolderChosen));
  }

  void closeWithoutRun() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    QSignalSpy closed(form.window.get(), &TForm1::Closed);
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QCOMPARE(closed.count(), 1);
  }

  void closeDuringRun_data() {
    QTest::addColumn<bool>("byEndOfLoop");
    QTest::newRow("the user closes the window") << false;
    QTest::newRow("the message loop ends") << true;
  }

  // The window goes away at once but lives until the worker has ended; the run stops at its
  // next window operation, every file it wrote is whole, no summary is shown, the project
  // file is not left open, and when the run has ended the window closes for good.
  void closeDuringRun() {
    QFETCH(bool, byEndOfLoop);
    fx::TempDir temp;
    std::map<std::string, std::string> payloads;
    const int sprites = 300, subimages = 5;
    const std::string project = WriteProject(temp, "duzy.gm6", LargeProject(sprites, subimages, &payloads));
    const std::string output = temp / "wyniki";
    std::filesystem::create_directory(output);
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    QVERIFY(MakeReady(form, project, output));
    form->BExtract->click();
    QVERIFY(WaitUntil([&] { return ReadLog(*form->Logwin).size() >= 15; }));

    QSignalSpy ended(form.window.get(), &TForm1::RunEnded);
    QSignalSpy closed(form.window.get(), &TForm1::Closed);
    if (byEndOfLoop) {
      // As at the end of start-up: the application's message loop returns during the run,
      // then the window lets the run wind up.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
      QCOMPARE(QCoreApplication::exec(), 0);
      QVERIFY(form->IsRunning());
      form->LetRunsEnd();
      QVERIFY(!form->IsRunning());
      // Quitting asked the window to close; it did so once the run had ended.
      QCOMPARE(closed.count(), 1);
    } else {
      QVERIFY(!form->close());     // refused for now
      QVERIFY(!form->isVisible());  // but gone from the screen
      QCOMPARE(closed.count(), 0);
      QVERIFY(WaitUntil([&] { return !form->IsRunning(); }));
      // Closed for good once the run has ended.
      QCOMPARE(closed.count(), 1);
    }
    QCOMPARE(ended.count(), 1);
    QCOMPARE(form->Log->text(), QString::fromUtf8(texts::kFolderChosen));  // no summary

    const auto written = FilesUnder(output + "/duzy.gm6_(zasoby)");
    int sprite_files = 0;
    for (const auto& [name, contents] : written) {
      if (name.rfind("Sprity/", 0) != 0) continue;
      ++sprite_files;
      QVERIFY2(payloads.count(name) == 1, name.c_str());
      QVERIFY2(contents == payloads.at(name), ("incomplete: " + name).c_str());
    }
    QVERIFY(sprite_files >= 1);
    QVERIFY2(sprite_files < sprites * subimages, "the run was not stopped");
    QVERIFY(!HeldOpen(project));
  }
};

QTEST_MAIN(ExtractionTest)
#include "extraction_test.moc"
