// The log as a text box the user reads and copies from: selecting with the mouse (drag,
// shift-click, double and triple click) and the keyboard (Ctrl+A), copying with Ctrl+C,
// and what reaches the clipboard; and the log's memory per line.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <malloc.h>

#include <functional>

#include "gui_test_support.h"

using namespace korvane;
using namespace korvane::gui_test;

namespace {

// The log's text starts this far from the view's left edge, as in a text document.
constexpr int kTextMargin = 4;

const std::vector<LogLine> kLines{{"Sprity:", true},        {" spr_hero", false},
                                  {"   Subimage 0", false}, {"   Subimage 1", false},
                                  {"Backgroundy:", true},   {" bg_sky", false}};

// The middle of the row of `line`, at the left edge of `column`.
QPoint PointAt(const LogView& log, int line, int column) {
  const LogLine& shown = kLines[std::size_t(line)];
  QFont font = log.font();
  font.setBold(shown.bold);
  const int x = kTextMargin + QFontMetrics(font).horizontalAdvance(shown.text.left(column));
  return {x, log.LineRect(line).center().y()};
}

using Gesture = std::function<void(LogView&)>;

}  // namespace

Q_DECLARE_METATYPE(Gesture)

class LogViewTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  void copy_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("copied");
    const auto drag = [](int from_line, int from_column, std::function<QPoint(LogView&)> to) {
      return Gesture([=](LogView& log) {
        QTest::mousePress(log.viewport(), Qt::LeftButton, {}, PointAt(log, from_line, from_column));
        QTest::mouseMove(log.viewport(), to(log));
        QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, to(log));
      });
    };
    const auto at = [](int line, int column) {
      return std::function<QPoint(LogView&)>([=](LogView& log) { return PointAt(log, line, column); });
    };
    QTest::newRow("drag within a line") << drag(1, 1, at(1, 4)) << "spr";
    QTest::newRow("drag backwards across lines")
        << drag(3, 5, at(1, 4)) << "_hero\n   Subimage 0\n   Su";
    QTest::newRow("drag from a heading into a plain line") << drag(0, 0, at(1, 9))
                                                          << "Sprity:\n spr_hero";
    QTest::newRow("drag below the last line") << drag(4, 0, [](LogView& log) {
      return QPoint(10, log.LineRect(5).bottom() + 30);
    }) << "Backgroundy:\n bg_sky\n";
    QTest::newRow("shift-click extends the selection") << Gesture([](LogView& log) {
      QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 0, 0));
      QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::ShiftModifier, PointAt(log, 2, 3));
    }) << "Sprity:\n spr_hero\n   ";
    QTest::newRow("double click selects a word") << Gesture([](LogView& log) {
      QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 1, 6));
    }) << "spr_hero";
    QTest::newRow("triple click selects the line") << Gesture([](LogView& log) {
      QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 2, 5));
      QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 2, 5));
    }) << "   Subimage 0\n";
    QTest::newRow("Ctrl+A selects everything") << Gesture([](LogView& log) {
      QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 1, 3));
      QTest::keySequence(&log, QKeySequence::SelectAll);
    }) << "Sprity:\n spr_hero\n   Subimage 0\n   Subimage 1\nBackgroundy:\n bg_sky\n";
    QTest::newRow("a click selects nothing: the clipboard keeps its text")
        << Gesture([](LogView& log) {
             QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, PointAt(log, 1, 3));
           })
        << "przedtem";
  }

  // The gesture selects, Ctrl+C copies the selection to the clipboard.
  void copy() {
    QFETCH(Gesture, gesture);
    QFETCH(QString, copied);
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    for (const LogLine& line : kLines) {
      form->SetLogStyle(line.bold ? LogStyle::Bold : LogStyle::Plain);
      form->AddLogLine(line.text.toStdString());
    }
    LogView& log = *form->Logwin;
    QVERIFY(WaitUntil([&] { return !log.LineRect(5).isEmpty(); }));
    log.setFocus(Qt::OtherFocusReason);
    QGuiApplication::clipboard()->setText(QStringLiteral("przedtem"));
    gesture(log);
    QTest::keySequence(&log, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(log.HasSelection(), copied != QStringLiteral("przedtem"));
    // Copying left the log as it was.
    QCOMPARE(ToString(ReadLog(log)), ToString(kLines));
  }

  // A run's new lines take the view to the newest line; a line added after the view was
  // scrolled up takes it there again, and a cleared log starts at the top with nothing
  // selected.
  void followsTheNewestLine() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    LogView& log = *form->Logwin;
    QScrollBar& bar = *log.verticalScrollBar();
    for (int i = 0; i < 500; ++i) form->AddLogLine("line " + std::to_string(i));
    QVERIFY(WaitUntil([&] { return !log.LineRect(499).isEmpty(); }));
    QVERIFY(bar.value() > 0);
    QCOMPARE(bar.value(), bar.maximum());
    bar.setValue(0);
    QVERIFY(log.LineRect(499).isEmpty());
    QVERIFY(!log.LineRect(0).isEmpty());
    form->AddLogLine("line 500");
    QVERIFY(WaitUntil([&] { return !log.LineRect(500).isEmpty(); }));
    QCOMPARE(bar.value(), bar.maximum());

    log.SelectAll();
    form->ClearLog();
    QCOMPARE(log.LineCount(), 0);
    QVERIFY(!log.HasSelection());
    form->AddLogLine("nowy");
    QVERIFY(WaitUntil([&] { return !log.LineRect(0).isEmpty(); }));
    QCOMPARE(bar.maximum(), 0);
    QCOMPARE(log.toPlainText(), QStringLiteral("nowy\n"));
  }

  // What the log costs in memory: its lines' text and a small constant per line, far below
  // what a text document keeps per line. Measured as the heap the process gains while
  // 200,000 lines are added (mallinfo2 counts the bytes in use).
  void memoryPerLine() {
    LogView log;
    const std::string text(24, 'x');
    constexpr int kLines = 200'000;
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kLines; ++i) log.AppendLine(text, i % 7 == 0);
    const std::size_t after = mallinfo2().uordblks;
    QCOMPARE(log.LineCount(), kLines);
    const double per_line = double(after - before) / kLines - double(text.size());
    qInfo("%.1f bytes per line beyond the text", per_line);
    QVERIFY2(per_line <= 64.0, qPrintable(QStringLiteral("%1 bytes per line beyond the text").arg(per_line)));
    QCOMPARE(log.LineText(kLines - 1), QString::fromStdString(text));
    QVERIFY(log.LineIsBold(7) && !log.LineIsBold(8));
  }
};

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
