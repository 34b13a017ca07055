// The window at a desktop scale of 100 %, 150 % and 200 %: ctest runs this program once
// under each QT_SCALE_FACTOR. The window keeps its logical size and layout, its picture
// has the scaled number of pixels, and every text fits the control that shows it, both by
// the font's metrics against the control's rectangle and by where the text's pixels land
// in a picture of the control taken at the scaled size.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <functional>

#include "gui_test_support.h"
#include "common/texts.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;

namespace {

// The scale this run was started at; 1 when none was set.
double ExpectedScale() {
  bool ok = false;
  const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok ? scale : 1.0;
}

// The rectangle, in the control's logical coordinates, in which it lays out its text.
QRect TextArea(QWidget* control) {
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  }
  if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
    const int margin = int(std::ceil(box->document()->documentMargin()));
    return box->viewport()->geometry().adjusted(margin, margin, -margin, -margin);
  }
  return control->contentsRect();
}

// How a control is given a text and has it taken away again.
struct TextSetter {
  std::function<void(const QString&)> set;
};

TextSetter SetterFor(WindowUnderTest& form, QWidget* control) {
  if (control == form->Log) {
    return {[&form](const QString& text) { form->SetStatus(text.toStdString()); }};
  }
  if (control == form->Logwin) {
    return {[&form](const QString& text) {
      form->ClearLog();
      if (!text.isEmpty()) form->AddLogLine(text.toStdString());
    }};
  }
  if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
    return {[box](const QString& text) { box->setPlainText(text); }};
  }
  auto* button = qobject_cast<QPushButton*>(control);
  return {[button](const QString& text) { button->setText(text); }};
}

// The bounding box of the pixels in which two pictures of the same size differ.
QRect Difference(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// The size of the pixels that `text` covers when drawn in `font` on a blank picture at
// `scale`, on one line, or wrapped at words into `wrap_width` logical pixels when not 0.
QSize InkOf(const QFont& font, const QString& text, double scale, int wrap_width) {
  // Room all round: accents above capitals ("Ś") reach above the line's ascent.
  const QSize logical(wrap_width > 0 ? wrap_width : 2000, 200);
  const QPoint margin(20, 20);
  QImage blank(QSize(int(std::ceil((logical.width() + 2 * margin.x()) * scale)),
                     int(std::ceil((logical.height() + 2 * margin.y()) * scale))),
               QImage::Format_ARGB32_Premultiplied);
  blank.setDevicePixelRatio(scale);
  blank.fill(Qt::white);
  QImage drawn = blank;
  {
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap_width > 0 ? Qt::TextWordWrap : 0);
    painter.drawText(QRect(margin, logical), flags, text);
  }
  QRect box;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) != blank.pixel(x, y)) box |= QRect(x, y, 1, 1);
    }
  }
  return box.size();
}

QRect Scaled(const QRect& logical, double scale) {
  return QRect(int(std::floor(logical.left() * scale)), int(std::floor(logical.top() * scale)),
               int(std::ceil(logical.width() * scale)), int(std::ceil(logical.height() * scale)));
}

QString Show(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class ScalingTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  // Qt took the scale; the window keeps its logical size, and its picture has the pixels.
  void windowAtScale() {
    const double scale = ExpectedScale();
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    QCOMPARE(form->devicePixelRatioF(), scale);
    QCOMPARE(form->size(), QSize(338, 372));
    QCOMPARE(form->minimumSize(), QSize(338, 372));
    QCOMPARE(form->maximumSize(), QSize(338, 372));
    const QPixmap picture = form->grab();
    QCOMPARE(picture.devicePixelRatio(), scale);
    QCOMPARE(picture.size(), QSize(int(std::round(338 * scale)), int(std::round(372 * scale))));
    // The fonts keep their logical pixel sizes; at the scale they are drawn larger.
    QCOMPARE(QFontInfo(form->BOpen->font()).pixelSize(), 11);
    QCOMPARE(QFontInfo(form->Logwin->font()).pixelSize(), 13);
    // The controls keep their places, inside the window and apart.
    const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 8);
    for (int i = 0; i < controls.size(); ++i) {
      QVERIFY(form->rect().contains(controls[i]->geometry()));
      for (int j = i + 1; j < controls.size(); ++j) {
        // Apart also once their edges are rounded out to whole pixels at the scale.
        QVERIFY2(!Scaled(controls[i]->geometry(), scale).intersects(Scaled(controls[j]->geometry(), scale)),
                 qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
      }
    }
    QCOMPARE(form->BOpen->geometry(), QRect(255, 8, 76, 21));
    QCOMPARE(form->Logwin->geometry(), QRect(8, 115, 323, 251));
  }

  void textFits_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    // The form's initial texts.
    QTest::newRow("EFPath") << "EFPath" << QStringLiteral("Projekt GM6") << false;
    QTest::newRow("EDPath") << "EDPath" << QStringLiteral("Ścieżka, do której zostaną wyciągnięte pliki")
                            << false;
    QTest::newRow("BOpen") << "BOpen" << "Otwórz" << false;
    QTest::newRow("BSelect") << "BSelect" << "Wybierz" << false;
    QTest::newRow("BExtract") << "BExtract" << "Wyciągnij!" << false;
    const char* statuses[] = {texts::kProjectAccepted, texts::kFolderChosen, texts::kUnreadable,
                              texts::kNotAProject, texts::kUnsupportedVersion};
    for (const char* status : statuses) {
      QTest::newRow(status) << "Log" << QString::fromUtf8(status) << true;
    }
    QTest::newRow("the summary, largest count")
        << "Log" << QStringLiteral("Wyciągnięto 9223372036854775807 plik(ów.)") << true;
    QTest::newRow("the summary with files not written, largest counts")
        << "Log"
        << QStringLiteral("Wyciągnięto 9223372036854775807 plik(ów.), nie zapisano 9223372036854775807.")
        << true;
    QTest::newRow("the summary cut short with files not written, largest counts")
        << "Log"
        << QStringLiteral("Wyciągnięto 9223372036854775807 plik(ów.), nie zapisano 9223372036854775807, przerwano.")
        << true;
    QTest::newRow("a log heading") << "Logwin" << "Obrazy z loadingu" << false;
    QTest::newRow("a log line") << "Logwin" << " Nie znaleziono progress barów." << false;
  }

  // Each text fits the rectangle its control lays it out in, by the font's metrics, and in a
  // picture of the control at the scale its pixels lie inside the control's text area, none
  // cut off, drawn at the scaled size.
  void textFits() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    const double scale = ExpectedScale();
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    auto* widget = form->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    // No caret or focus frame in the pictures.
    form->setFocus();
    widget->clearFocus();
    QVERIFY(!widget->hasFocus());
    const TextSetter setter = SetterFor(form, widget);
    setter.set(text);
    QApplication::processEvents();

    const QRect area = TextArea(widget);
    const QFontMetrics metrics(widget->font(), widget);
    if (wraps) {
      const QRect needed = metrics.boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap, text);
      QVERIFY2(needed.width() <= area.width() && needed.height() <= area.height(),
               qPrintable(QStringLiteral("needs %1, has %2").arg(Show(needed), Show(area))));
    } else {
      QVERIFY2(metrics.horizontalAdvance(text) <= area.width(),
               qPrintable(QStringLiteral("%1 wide, %2 available").arg(metrics.horizontalAdvance(text)).arg(area.width())));
      QVERIFY2(metrics.height() <= area.height(),
               qPrintable(QStringLiteral("%1 high, %2 available").arg(metrics.height()).arg(area.height())));
    }

    const QImage with_text = widget->grab().toImage();
    setter.set(QString());
    QApplication::processEvents();
    const QImage without_text = widget->grab().toImage();
    QCOMPARE(with_text.size(), Scaled(widget->rect(), scale).size());
    QCOMPARE(with_text.size(), without_text.size());
    const QRect ink = Difference(with_text, without_text);
    QVERIFY(!ink.isEmpty());
    // The text's pixels lie where the control shows text: a path box's or the log's
    // viewport, a button's contents, the status line's rectangle.
    const QRect visible = qobject_cast<QPlainTextEdit*>(widget) != nullptr
                              ? static_cast<QPlainTextEdit*>(widget)->viewport()->geometry()
                              : area;
    QVERIFY2(Scaled(visible, scale).contains(ink),
             qPrintable(QStringLiteral("text drawn at %1, outside %2").arg(Show(ink), Show(Scaled(visible, scale)))));
    // Nothing of it cut off: its pixels cover as much as the same text drawn freely in the
    // same font at the scale, give or take a pixel of placement.
    const int wrap_width = wraps ? area.width() : 0;
    const QSize whole = InkOf(widget->font(), text, scale, wrap_width);
    QVERIFY2(std::abs(ink.width() - whole.width()) <= 1 && std::abs(ink.height() - whole.height()) <= 1,
             qPrintable(QStringLiteral("drawn %1x%2, in full %3x%4")
                            .arg(ink.width()).arg(ink.height()).arg(whole.width()).arg(whole.height())));
    // Drawn at the scaled size, not at the unscaled one.
    const QSize unscaled = InkOf(widget->font(), text, 1.0, wrap_width);
    QVERIFY2(whole.height() >= unscaled.height() * scale * 0.85,
             qPrintable(QStringLiteral("%1 px high at the scale, %2 px unscaled").arg(whole.height()).arg(unscaled.height())));
  }
};

QTEST_MAIN(ScalingTest)
#include "scaling_test.moc"
