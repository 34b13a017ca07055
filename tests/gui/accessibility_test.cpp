// What assistive technology learns about the window and the folder browser, read through
// Qt's accessibility interfaces as a screen reader reads them: every control's role, name
// and description, the texts the controls show, and the progress bar's value.
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "folder_browser.h"
#include "gui_test_support.h"
#include "common/texts.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;
namespace fx = korvane::fixture;

namespace {

QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
  if (interface == nullptr) qFatal("no accessible interface for %s", qPrintable(object->objectName()));
  return interface;
}

QString Text(QObject* object, QAccessible::Text kind) { return Accessible(object)->text(kind); }

}  // namespace

class AccessibilityTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  void windowControls_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");  // as the control starts
    QTest::newRow("EFPath") << "EFPath" << int(QAccessible::EditableText)
                            << "Ścieżka pliku projektu" << "Projekt GM6";
    QTest::newRow("EDPath") << "EDPath" << int(QAccessible::EditableText)
                            << "Ścieżka folderu docelowego"
                            << "Ścieżka, do której zostaną wyciągnięte pliki";
    QTest::newRow("BOpen") << "BOpen" << int(QAccessible::Button) << "Otwórz" << "";
    QTest::newRow("BSelect") << "BSelect" << int(QAccessible::Button) << "Wybierz" << "";
    QTest::newRow("PBar") << "PBar" << int(QAccessible::ProgressBar) << "Postęp wyciągania" << "0%";
    QTest::newRow("BExtract") << "BExtract" << int(QAccessible::Button) << "Wyciągnij!" << "";
    QTest::newRow("Log") << "Log" << int(QAccessible::StatusBar) << "Komunikat" << "";
    QTest::newRow("Logwin") << "Logwin" << int(QAccessible::EditableText) << "Dziennik wyciągania"
                            << "";
  }

  // Each control says what it is for, and what it holds.
  void windowControls() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, value);
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    auto* widget = form->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* accessible = Accessible(widget);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), value);
    const QString description = accessible->text(QAccessible::Description);
    QVERIFY(!description.isEmpty());
    QVERIFY(description != name);
    // The interface is the one a screen reader reaches from the window.
    QAccessibleInterface* window = Accessible(form.window.get());
    QVERIFY(window->indexOfChild(accessible) >= 0);
  }

  // The log's value is its text, as it reads when copied whole, and it cannot be edited.
  void logValueIsItsText() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    form->SetLogStyle(LogStyle::Bold);
    form->AddLogLine("Obrazy z loadingu");
    form->SetLogStyle(LogStyle::Plain);
    form->AddLogLine(" Nie znaleziono progress barów.");
    QAccessibleInterface* log = Accessible(form->Logwin);
    QCOMPARE(log->text(QAccessible::Value),
             QStringLiteral("Obrazy z loadingu\n Nie znaleziono progress barów.\n"));
    QVERIFY(log->state().readOnly);
  }

  // No control of the window is left unnamed or undescribed, whatever it is.
  void everyControlNamed() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    QAccessibleInterface* window = Accessible(form.window.get());
    QVERIFY(!window->text(QAccessible::Name).isEmpty());
    QCOMPARE(window->text(QAccessible::Description), QStringLiteral("Wyciąga zasoby z plików GM6"));
    int controls = 0;
    for (QWidget* widget : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      ++controls;
      const QString name = Text(widget, QAccessible::Name);
      QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
      QVERIFY2(!Text(widget, QAccessible::Description).isEmpty(), qPrintable(widget->objectName()));
    }
    QCOMPARE(controls, 8);
  }

  // The path boxes give the chosen paths as their values, and keep their names.
  void pathValues() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    const QString project = QStringLiteral("/home/ala/gry/zażółć.gm6");
    const QString folder = QStringLiteral("/home/ala/wyniki");
    form.dialogs->file_answers.push_back(project);
    form.dialogs->folder_answers.push_back(folder);
    form->BOpen->click();
    form->BSelect->setEnabled(true);
    form->BSelect->click();
    QCOMPARE(Text(form->EFPath, QAccessible::Value), project);
    QCOMPARE(Text(form->EFPath, QAccessible::Name), QStringLiteral("Ścieżka pliku projektu"));
    QCOMPARE(Text(form->EDPath, QAccessible::Value), folder);
    QCOMPARE(Text(form->EDPath, QAccessible::Name), QStringLiteral("Ścieżka folderu docelowego"));
  }

  // The status line is named by what it is and the message it shows; it follows each new
  // message and goes back to its bare name when the message is empty.
  void statusLine() {
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    QCOMPARE(Text(form->Log, QAccessible::Name), QStringLiteral("Komunikat"));
    form->SetStatus(texts::kProjectAccepted);
    QCOMPARE(Text(form->Log, QAccessible::Name),
             QStringLiteral("Komunikat: ") + QString::fromUtf8(texts::kProjectAccepted));
    QCOMPARE(Text(form->Log, QAccessible::Value), QString::fromUtf8(texts::kProjectAccepted));
    form->SetStatus("Nieprawidłowy plik GM6.");
    QCOMPARE(Text(form->Log, QAccessible::Name), QStringLiteral("Komunikat: Nieprawidłowy plik GM6."));
    form->SetStatus("");
    QCOMPARE(Text(form->Log, QAccessible::Name), QStringLiteral("Komunikat"));
    // Qt tells assistive technology of a label's new text only while the label has no
    // accessible name of its own.
    QVERIFY(form->Log->accessibleName().isEmpty());
  }

  void progressValue_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("start of a run") << 0 << 1208 << 0 << "0%";
    QTest::newRow("byte 504 of 1208") << 0 << 1208 << 504 << "41%";
    QTest::newRow("the end") << 0 << 1208 << 1208 << "100%";
    QTest::newRow("largest 32-bit range, halfway") << 0 << 2147483647 << 1073741824 << "50%";
    QTest::newRow("largest 32-bit range, full") << 0 << 2147483647 << 2147483647 << "100%";
    QTest::newRow("a one-byte project") << 0 << 1 << 1 << "100%";
  }

  // The progress bar's value as text is the percentage read, not the byte position.
  void progressValue() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, text);
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    WindowOperations& window = *form.window;
    window.SetProgressMinimum(minimum);
    window.SetProgressMaximum(maximum);
    window.SetProgressPosition(position);
    QAccessibleInterface* bar = Accessible(form->PBar);
    QCOMPARE(bar->text(QAccessible::Value), text);
    QAccessibleValueInterface* value = bar->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->currentValue().toInt(), position);
    QCOMPARE(value->minimumValue().toInt(), minimum);
    QCOMPARE(value->maximumValue().toInt(), maximum);
    // Only the run moves the bar; assistive technology cannot.
    value->setCurrentValue(minimum);
    QCOMPARE(form->PBar->value(), position);
    // And the window still shows no text on the bar.
    QVERIFY(!form->PBar->isTextVisible());
  }

  // The folder browser: the browser described by its prompt, the tree and both buttons
  // named, and each top-level entry named by what the tree shows and described by what it is.
  void folderBrowser() {
    fx::TempDir temp;
    const QString base = Q(temp.path());
    std::filesystem::create_directories(temp / "home/ala");
    std::filesystem::create_directories(temp / "media/ala/USB");
    FolderBrowserPlaces places;
    places.home = base + "/home/ala";
    places.media_roots = {base + "/media/ala"};
    const QString prompt = QString::fromUtf8(texts::kFolderPrompt);
    FolderBrowser browser(prompt, nullptr, places);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QCOMPARE(Text(&browser, QAccessible::Description), prompt);
    QCOMPARE(Text(browser.Prompt(), QAccessible::Name), prompt);

    QAccessibleInterface* tree = Accessible(browser.Tree());
    QCOMPARE(tree->role(), QAccessible::Tree);
    QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("Foldery"));
    QVERIFY(!tree->text(QAccessible::Description).isEmpty());

    QPushButton* ok = browser.Buttons()->button(QDialogButtonBox::Ok);
    QPushButton* cancel = browser.Buttons()->button(QDialogButtonBox::Cancel);
    QCOMPARE(Text(ok, QAccessible::Name), QStringLiteral("OK"));
    QCOMPARE(Text(cancel, QAccessible::Name), QStringLiteral("Anuluj"));
    QVERIFY(!Text(ok, QAccessible::Description).isEmpty());
    QVERIFY(!Text(cancel, QAccessible::Description).isEmpty());
    QVERIFY(Accessible(ok)->state().disabled);  // nothing selected yet

    QAccessibleTableInterface* table = tree->tableInterface();
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 3);
    const QStringList names{base + "/home/ala", "USB", "/"};
    const QStringList descriptions{"Folder domowy",
                                   "Nośnik wymienny, zamontowany w " + base + "/media/ala/USB",
                                   "Katalog główny systemu plików"};
    for (int row = 0; row < 3; ++row) {
      QAccessibleInterface* cell = table->cellAt(row, 0);
      QVERIFY(cell != nullptr);
      QCOMPARE(cell->text(QAccessible::Name), names[row]);
      QCOMPARE(cell->text(QAccessible::Description), descriptions[row]);
      QVERIFY(cell->state().expandable);
      QVERIFY(!cell->state().expanded);
      QVERIFY(!cell->state().selected);
    }
    // Chosen through the accessible interface, as a screen reader user does.
    QVERIFY(table->selectRow(1));
    QCOMPARE(browser.SelectedFolder(), base + "/media/ala/USB");
    QVERIFY(!Accessible(ok)->state().disabled);
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
