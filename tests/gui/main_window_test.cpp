// The window as start-up makes it: every control's name, kind, place, size, text, state,
// font and tab order, the window's frame, and the window operations carried out on the
// UI thread itself.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QClipboard>
#include <QImage>
#include <QRegularExpression>

#include "gui_test_support.h"
#include "program_resources.h"
#include "common/texts.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;

namespace {

// The readable state of a control as one string, so that a single column of the table can check
// every kind. The first cast that matches decides, and a kind with no branch gives "?".
QString ControlText(QWidget* widget) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
  if (auto* log = qobject_cast<LogView*>(widget)) return log->toPlainText();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    // A bar has no text to compare, so its range and value stand in for it: 0 to 100 at value 0
    // reads "0..100 at 0".
    return QStringLiteral("%1..%2 at %3").arg(bar->minimum()).arg(bar->maximum()).arg(bar->value());
  }
  return QStringLiteral("?");
}

}  // namespace

// QTest runs each private slot as a test, except that a slot named X_data fills the table for X,
// which then runs once per row. Each test that needs a window makes its own, so enabled states,
// texts and log lines do not carry over; the clipboard is shared by all of them.
class MainWindowTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  // The window's state before anything is clicked, one row per control. The rectangles are
  // relative to the window's client area.
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("takesFocus");

    QTest::newRow("EFPath") << "EFPath" << "QPlainTextEdit" << QRect(8, 8, 241, 21) << true
                            << "Projekt GM6" << true;
    QTest::newRow("EDPath") << "EDPath" << "QPlainTextEdit" << QRect(8, 35, 241, 21) << true
                            << "Ścieżka, do której zostaną wyciągnięte pliki" << true;
    QTest::newRow("BOpen") << "BOpen" << "QPushButton" << QRect(255, 8, 76, 21) << true
                           << "Otwórz" << true;
    // BSelect and BExtract start disabled. Tests that click them or tab to them have to enable
    // them first.
    QTest::newRow("BSelect") << "BSelect" << "QPushButton" << QRect(256, 35, 75, 21) << false
                             << "Wybierz" << true;
    QTest::newRow("PBar") << "PBar" << "QProgressBar" << QRect(8, 92, 323, 17) << true
                          << "0..100 at 0" << false;
    QTest::newRow("BExtract") << "BExtract" << "QPushButton" << QRect(256, 62, 75, 22) << false
                              << "Wyciągnij!" << true;
    QTest::newRow("Log") << "Log" << "QLabel" << QRect(8, 62, 242, 28) << true << "" << false;
    // The kind carries its namespace because inherits() compares with the class name in the
    // meta-object, which is the qualified one.
    QTest::newRow("Logwin") << "Logwin" << "korvane::LogView" << QRect(8, 115, 323, 251) << true << ""
                            << true;
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(bool, takesFocus);

    WindowUnderTest form;
    auto* control = form->findChild<QWidget*>(name);
    // A failed check returns from the slot at once, so the lines below never use a null pointer.
    QVERIFY2(control != nullptr, qPrintable(name));
    // The parent must be the window itself, since geometry() is measured from the direct parent.
    QCOMPARE(control->parentWidget(), form.window.get());
    // inherits() also accepts a class derived from the named one, so a control may be a
    // specialised button or text box.
    QVERIFY(control->inherits(kind.toLatin1().constData()));
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(ControlText(control), text);
    // TabFocus is one bit of the policy. StrongFocus contains it and passes as true; a control
    // that takes the focus by click alone gives false.
    QCOMPARE(bool(control->focusPolicy() & Qt::TabFocus), takesFocus);
  }

  // The controls are made in the order of the form description; no two overlap.
  void creationOrderAndNoOverlap() {
    WindowUnderTest form;
    QStringList names;
    QList<QWidget*> controls;
    // children() keeps the order of creation as long as no child is raised or lowered. It also
    // holds objects that are not widgets, and child windows, which the condition leaves out.
    for (QObject* child : form->children()) {
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
        names << widget->objectName();
        controls << widget;
      }
    }
    QCOMPARE(names, QStringList({"EFPath", "EDPath", "BOpen", "BSelect", "PBar", "BExtract",
                                 "Log", "Logwin"}));
    for (int i = 0; i < controls.size(); ++i) {
      // The rectangle is the client area at its fixed size. The log comes nearest to its far
      // edges: it ends at 8 + 323 = 331 of 338 across and 115 + 251 = 366 of 372 down.
      QVERIFY(QRect(0, 0, 338, 372).contains(controls[i]->geometry()));
      // Starting at i + 1 compares each pair once and never a control with itself.
      for (int j = i + 1; j < controls.size(); ++j) {
        QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                 qPrintable(names[i] + " overlaps " + names[j]));
      }
    }
  }

  // Tab moves through the controls that take the focus, in this order, once all are enabled.
  void tabOrder() {
    WindowUnderTest form;
    // Tab skips disabled controls, and these two start disabled; without this they would be
    // missing from the list.
    form->BSelect->setEnabled(true);
    form->BExtract->setEnabled(true);
    form->show();
    // Focus exists only in the active window. Without the wait focusWidget() could still be null
    // where it is dereferenced below.
    QVERIFY(QTest::qWaitForWindowActive(form.window.get()));
    form->EFPath->setFocus(Qt::OtherFocusReason);
    QVERIFY(WaitUntil([&] { return form->EFPath->hasFocus(); }));
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Six controls take the focus, so the sixth Tab has to come back to the first and the list
    // holds seven names. Each key goes to whichever control has the focus now. An editable text
    // box would by default take the Tab as a character; the path boxes are read-only and let it
    // pass.
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"EFPath", "EDPath", "BOpen", "BSelect", "BExtract", "Logwin",
                                   "EFPath"}));
  }

  void windowFrame() {
    WindowUnderTest form;
    QVERIFY(form->windowTitle().startsWith(QString::fromUtf8(texts::kCaptionPrefix)));
    // strlen counts bytes and mid() counts UTF-16 units, so the cut falls in the right place as
    // long as the prefix is plain ASCII.
    const QString credit = form->windowTitle().mid(int(std::strlen(texts::kCaptionPrefix)));
    // A credit, followed by a web address in parentheses only when the build was given one,
    // and never one of the names kept for examples and tests (RFC 2606, RFC 6761).
    QVERIFY2(credit.contains(QRegularExpression(QStringLiteral(R"(^\S[^()]*( \([a-z0-9./-]+\.[a-z]+[a-z0-9./-]*\))?$)"))),
             qPrintable(credit));
    // A reserved name counts only as a whole label: it must follow the start, a dot or "(" and be
    // followed by a dot, a slash, ")" or the end. "(example.org)" matches, "(myexample.org)" does
    // not.
    QVERIFY2(!credit.contains(QRegularExpression(
                 QStringLiteral(R"((^|[.(])(example(\.(com|net|org))?|invalid|test|localhost)([./)]|$))"))),
             qPrintable(credit));
    QCOMPARE(form->size(), QSize(338, 372));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), QSize(338, 372));
    QCOMPARE(form->maximumSize(), QSize(338, 372));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // CustomizeWindowHint switches off the default title bar hints, so the close button and the
    // system menu have to be asked for by flags of their own, and the minimise and maximise
    // buttons stay away unless named.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    // virtualGeometry() spans all screens of the desktop together, so with several screens the
    // expected centre is that of the whole area and not of the primary screen.
    const QPoint desktop_centre = QGuiApplication::primaryScreen()->virtualGeometry().center();
    // Centred up to the width of a frame, which the platform adds around the client area.
    const QPoint window_centre = form->geometry().center();
    const QPoint off = desktop_centre - window_centre;
    QVERIFY2(std::abs(off.x()) <= 4 && std::abs(off.y()) <= 4,
             qPrintable(QStringLiteral("window centre %1,%2, desktop centre %3,%4")
                            .arg(window_centre.x()).arg(window_centre.y())
                            .arg(desktop_centre.x()).arg(desktop_centre.y())));
  }

  // Each named control with its font size in logical pixels. The log alone has a fixed-pitch font,
  // and a larger one.
  void fonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("fixedPitch");
    for (const char* name : {"EFPath", "EDPath", "BOpen", "BSelect", "BExtract", "Log"}) {
      QTest::newRow(name) << name << 11 << false;
    }
    QTest::newRow("Logwin") << "Logwin" << 13 << true;
  }

  void fonts() {
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(bool, fixedPitch);
    WindowUnderTest form;
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // font() tells what was asked for, QFontInfo what the system found for it. Checking both
    // catches a missing font that was silently replaced by another.
    const QFontInfo shown(control->font());
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(shown.pixelSize(), pixelSize);
    QCOMPARE(shown.fixedPitch(), fixedPitch);
    QCOMPARE(shown.bold(), false);
    QCOMPARE(shown.italic(), false);
    // Debian's fonts-wine provides Tahoma, which ./test installs.
    if (!fixedPitch) QCOMPARE(shown.family(), QStringLiteral("Tahoma"));
  }

  void pathBoxes_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("EFPath") << "EFPath";
    QTest::newRow("EDPath") << "EDPath";
  }

  void pathBoxes() {
    QFETCH(QString, name);
    WindowUnderTest form;
    auto* box = form->findChild<QPlainTextEdit*>(name);
    QVERIFY(box != nullptr);
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The text has the palette's shadow colour in both the active and the inactive group, so it
    // does not change when the window loses the focus.
    const QColor shadow = QApplication::palette().color(QPalette::Shadow);
    QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), shadow);
    QCOMPARE(box->palette().color(QPalette::Inactive, QPalette::Text), shadow);

    // A path far longer than the box: one line, shown from its beginning.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    // 91 characters for a box 241 pixels wide, with letters outside ASCII near both ends.
    const QString long_path = QStringLiteral("/początek") + QString(40, QLatin1Char('x')) +
                              QStringLiteral("/koniec/bardzo/długiej/ścieżki/projekt.gm6");
    // The answers are queued before the clicks because each click asks for its path at once. Both
    // boxes are filled in either row, so the same steps serve whichever box is under test.
    form.dialogs->file_answers.push_back(long_path);
    form.dialogs->folder_answers.push_back(long_path);
    form->BOpen->click();
    // click() does nothing on a disabled button. Enabling it after the click on BOpen makes it
    // ready whatever that click did to it.
    form->BSelect->setEnabled(true);
    form->BSelect->click();
    QCOMPARE(box->toPlainText(), long_path);
    QCOMPARE(box->document()->lineCount(), 1);
    // Zero is the left end of the scroll range. Were the box scrolled to a cursor at the end of
    // the text, the value would be above it.
    QCOMPARE(box->horizontalScrollBar()->value(), 0);
    // Checked again, since setting a new text must not bring back the default colour.
    QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), shadow);
  }

  void statusLine() {
    WindowUnderTest form;
    QLabel* status = form->Log;
    QVERIFY(status->wordWrap());
    QCOMPARE(status->frameShape(), QFrame::NoFrame);
    QCOMPARE(status->minimumSize(), QSize(242, 28));
    QCOMPARE(status->maximumSize(), QSize(242, 28));
    // The mask keeps just the two flags of interest, and both must be set; other alignment flags
    // are not looked at.
    QCOMPARE(status->alignment() & (Qt::AlignLeft | Qt::AlignTop), Qt::AlignLeft | Qt::AlignTop);
    // With plain text, characters such as "<" in a status are shown as they are and not read as
    // markup.
    QCOMPARE(status->textFormat(), Qt::PlainText);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    form->SetStatus(texts::kProjectAccepted);
    QCOMPARE(status->text(), QString::fromUtf8(texts::kProjectAccepted));
    // Too long for one line of the status line: it wraps at a word onto the second.
    const QFontMetrics metrics(status->font());
    // The height of 1000 leaves room to grow, so the result is the height the wrapped text really
    // needs at the label's width of 242, to be compared with the 28 available.
    const QRect needed = metrics.boundingRect(QRect(0, 0, 242, 1000), Qt::TextWordWrap,
                                              QString::fromUtf8(texts::kProjectAccepted));
    QVERIFY(needed.height() >= 2 * metrics.lineSpacing());
    QVERIFY(needed.height() <= 28);
    // Pending layout events are handled first, so a resize caused by the new text would show in
    // the size checked next.
    QApplication::processEvents();
    QCOMPARE(status->size(), QSize(242, 28));
    // A text that would need more lines is cut off, and the line still keeps its size.
    form->SetStatus(std::string(400, 'w') + " koniec");
    QApplication::processEvents();
    QCOMPARE(status->size(), QSize(242, 28));
  }

  // The rightmost column of `area` in `picture` that holds a pixel other than `background`;
  // -1 when there is none.
  // The rightmost column, in the widget's own units, with a pixel other than the background
  // in `logical_area`; the picture may be of a scaled screen (its device pixel ratio).
  static int InkRight(const QImage& picture, const QRect& logical_area, QRgb background) {
    const qreal ratio = picture.devicePixelRatio();
    // right() and bottom() name the last pixel inside, so one is added before scaling and taken
    // off after. Columns 8 to 9 become 16 to 19 at a ratio of 2, and 12 to 14 at 1.5.
    const QRect area(QPoint(int(logical_area.left() * ratio), int(logical_area.top() * ratio)),
                     QPoint(int((logical_area.right() + 1) * ratio) - 1,
                            int((logical_area.bottom() + 1) * ratio) - 1));
    // Going from right to left, the first pixel that differs is the rightmost one. The limits keep
    // pixel() inside the picture when the area reaches past it.
    for (int x = std::min(area.right(), picture.width() - 1); x >= area.left(); --x) {
      for (int y = area.top(); y <= std::min(area.bottom(), picture.height() - 1); ++y) {
        // Back to logical units, rounded down: device column 19 at a ratio of 2 is column 9.
        if (picture.pixel(x, y) != background) return int(x / ratio);
      }
    }
    return -1;
  }

  // No wrapping: a line wider than the log runs on past its right edge on one row, and the
  // next line has a row of its own; a vertical bar and no horizontal one; the newest line
  // in view.
  void logSettings() {
    WindowUnderTest form;
    LogView* log = form->Logwin;
    QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(log->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QCOMPARE(log->focusPolicy(), Qt::StrongFocus);

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    const std::string wide(200, 'W');
    for (int i = 0; i < 40; ++i) form->AddLogLine(wide);
    form->AddLogLine("x");
    // The view catches up with added lines later, through the event loop, so the bar is waited for
    // before anything is measured.
    QVERIFY(WaitUntil([&] { return log->verticalScrollBar()->isVisible(); }));
    QVERIFY(!log->horizontalScrollBar()->isVisible());
    // The newest line is in view, at the end of the scroll range.
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    const QRect newest = log->LineRect(40);
    const QRect wide_row = log->LineRect(39);
    // LineRect is empty for a line that is not in view, so this has to hold before the two
    // rectangles are compared.
    QVERIFY(!newest.isEmpty() && !wide_row.isEmpty());
    QVERIFY(newest.top() >= wide_row.bottom());
    QVERIFY(newest.bottom() < log->viewport()->height());

    // The viewport is what LineRect measures in, so the rectangles apply to the picture directly.
    // RGB32 makes every pixel opaque, as the palette's rgb() is, so that equal colours compare
    // equal.
    const QImage picture = log->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = log->palette().color(QPalette::Base).rgb();
    const int glyph = QFontMetrics(log->font()).horizontalAdvance(QLatin1Char('W'));
    // The ink may stop up to one "W" short of the edge, because the gap beside a letter, or a
    // letter cut by the edge, can leave the last columns blank.
    QVERIFY(InkRight(picture, wide_row, background) >= log->viewport()->width() - glyph);
    const int newest_ink = InkRight(picture, newest, background);
    QVERIFY(newest_ink >= 0);
    // The text starts 4 pixels in, and "x" takes one character of the fixed-pitch font; a second
    // one is allowed as slack. The rest of a wrapped wide line on this row would reach far beyond
    // that.
    QVERIFY2(newest_ink < 4 + 2 * glyph, qPrintable(QString::number(newest_ink)));
  }

  // Nothing typed, pasted or cut changes the log.
  void logIsReadOnly() {
    WindowUnderTest form;
    LogView* log = form->Logwin;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    form->AddLogLine("Sprity:");
    form->AddLogLine(" spr_hero");
    // A text that is not in the log: a paste that worked would show up in the log, and a cut that
    // worked would replace it on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("wklejone"));
    log->setFocus(Qt::OtherFocusReason);
    // With everything selected, any key that edited would replace or delete the whole log, so no
    // change could go unnoticed.
    log->SelectAll();
    QTest::keyClicks(log, QStringLiteral("abc"));
    for (const auto key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(log, key);
    QTest::keySequence(log, QKeySequence::Paste);
    QTest::keySequence(log, QKeySequence::Cut);
    QTest::keySequence(log, QKeySequence::Undo);
    QCOMPARE(log->toPlainText(), QStringLiteral("Sprity:\n spr_hero\n"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("wklejone"));
  }

  // The style in force when a line is added is its style, until it is set again.
  void logStyles() {
    WindowUnderTest form;
    WindowOperations& window = *form.window;
    window.SetLogStyle(LogStyle::Bold);
    window.AddLogLine("Obrazy z loadingu");
    window.SetLogStyle(LogStyle::Plain);
    window.AddLogLine(" Nie znaleziono progress barów.");
    // Added without setting the style again, so it has to stay plain like the line before it;
    // "Soundy:" below does the same for bold.
    window.AddLogLine(" Loading image");
    window.SetLogStyle(LogStyle::Bold);
    window.AddLogLine("Ikona:");
    window.AddLogLine("Soundy:");
    window.SetLogStyle(LogStyle::Plain);
    window.AddLogLine("   Subimage 0");
    const std::vector<LogLine> expected{{"Obrazy z loadingu", true},
                                        {" Nie znaleziono progress barów.", false},
                                        {" Loading image", false},
                                        {"Ikona:", true},
                                        {"Soundy:", true},
                                        {"   Subimage 0", false}};
    // Comparing as strings makes a failure print both logs, with the text and style of each line.
    QCOMPARE(ToString(ReadLog(*form->Logwin)), ToString(expected));
    QVERIFY(form->Logwin->toPlainText().endsWith(QLatin1Char('\n')));

    window.ClearLog();
    QCOMPARE(form->Logwin->toPlainText(), QString());
    // The style is set anew after clearing, so nothing here depends on whether ClearLog resets it.
    window.SetLogStyle(LogStyle::Bold);
    window.AddLogLine("Backgroundy:");
    window.SetLogStyle(LogStyle::Plain);
    window.AddLogLine(" bg_sky");
    QCOMPARE(ToString(ReadLog(*form->Logwin)),
             ToString({{"Backgroundy:", true}, {" bg_sky", false}}));
  }

  void progressPosition_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("inside") << 0 << 5000 << 1234 << 1234;
    QTest::newRow("at the maximum") << 0 << 5000 << 5000 << 5000;
    QTest::newRow("past the maximum is held there") << 0 << 5000 << 7000 << 5000;
    QTest::newRow("below the minimum is held there") << 100 << 5000 << 3 << 100;
    // The top of the range is the largest int, where arithmetic that adds to the maximum or the
    // position would overflow.
    QTest::newRow("largest 32-bit range") << 0 << 2147483647 << 2147483647 << 2147483647;
  }

  void progressPosition() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, shown);
    WindowUnderTest form;
    WindowOperations& window = *form.window;
    // An earlier position that the new range may exclude: in the row with minimum 100, 50 lies
    // below it. What is shown at the end must come from the last call alone.
    window.SetProgressPosition(50);
    window.SetProgressMinimum(minimum);
    window.SetProgressMaximum(maximum);
    // The position comes last so that it is held against the final range. A plain QProgressBar
    // ignores a value outside its range and keeps the old one, so 7000 showing as 5000 takes
    // clamping in this operation.
    window.SetProgressPosition(position);
    QCOMPARE(form->PBar->value(), shown);
    QCOMPARE(window.ProgressMaximum(), maximum);
    QCOMPARE(form->PBar->minimum(), minimum);
  }

  void enableDisable_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    // The control travels as an int, which QTest can store and fetch without registering the enum,
    // and is cast back in the test.
    QTest::newRow("BOpen") << int(Control::BOpen) << "BOpen";
    QTest::newRow("BSelect") << int(Control::BSelect) << "BSelect";
    QTest::newRow("BExtract") << int(Control::BExtract) << "BExtract";
    QTest::newRow("Logwin") << int(Control::Logwin) << "Logwin";
  }

  void enableDisable() {
    QFETCH(int, control);
    QFETCH(QString, name);
    WindowUnderTest form;
    WindowOperations& window = *form.window;
    auto* widget = form->findChild<QWidget*>(name);
    // Enabling comes first, then disabling, so whichever state the control starts in, at least one
    // of the calls has to change it.
    window.Enable(Control(control));
    QVERIFY(widget->isEnabled());
    window.Disable(Control(control));
    QVERIFY(!widget->isEnabled());
    // Only that control changed.
    for (const char* other : {"BOpen", "BSelect", "BExtract", "Logwin"}) {
      if (name == QLatin1String(other)) continue;
      // The starting states from controls_data: BOpen and Logwin enabled, BSelect and BExtract
      // not. A call that reached a second control would leave it different from this.
      const bool initially = QLatin1String(other) != QLatin1String("BSelect") &&
                             QLatin1String(other) != QLatin1String("BExtract");
      QCOMPARE(form->findChild<QWidget*>(other)->isEnabled(), initially);
    }
    window.Enable(Control(control));
    QVERIFY(widget->isEnabled());
  }

  // The path boxes give the core the file system's bytes of the path they show.
  void pathReads_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "/home/ala/gra.gm6";
    QTest::newRow("Polish letters") << "/home/żółw/zażółć gęślą.gm6";
    QTest::newRow("spaces and brackets") << "/tmp/a b/(x) [y].gm6";
  }

  void pathReads() {
    QFETCH(QString, shown);
    WindowUnderTest form;
    form.dialogs->file_answers.push_back(shown);
    // The two answers differ, so boxes or reads that were mixed up would fail the comparison.
    form.dialogs->folder_answers.push_back(shown + QStringLiteral("_folder"));
    form->BOpen->click();
    form->BSelect->setEnabled(true);
    form->BSelect->click();
    // The core gets UTF-8, in which a Polish letter takes two bytes: "żółw" is 4 characters but 7
    // bytes.
    QCOMPARE(form->ProjectPath(), shown.toUtf8().toStdString());
    QCOMPARE(form->OutputFolderPath(), (shown + QStringLiteral("_folder")).toUtf8().toStdString());
  }

  void programIcon() {
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 24, 32, 48}) {
      // Asks for stored sizes, because pixmap() alone would also answer for a missing size by
      // scaling a larger image down.
      QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
      // The stored image of that size, whatever the desktop scale.
      const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      // Drawn, not blank: opaque in the middle and transparent in a corner.
      QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
      QCOMPARE(qAlpha(image.pixel(0, 0)) < 255, true);
    }
  }
};

// Supplies main(), which creates the QApplication and runs the slots. The moc output is included
// after it because a Q_OBJECT class defined in a source file needs its generated code in the same
// file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
