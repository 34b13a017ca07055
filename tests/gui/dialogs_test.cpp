// The real dialogs behind the selection seam: Qt's open-file dialog as the open flow sets it
// up, and the folder browser. Each is shown offscreen and answered by the test in place of
// a user.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <utility>

#include "folder_browser.h"
#include "gui_test_support.h"
#include "open_dialog.h"
#include "program_resources.h"
#include "selection_dialogs.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;
namespace fx = korvane::fixture;

namespace {

const QString kPrompt = QString::fromUtf8(texts::kFolderPrompt);

// Calls `answer` with the first modal dialog of type T that opens, from inside its own event
// loop, as a user would act on it.
template <typename T>
class AnswerWhenOpen : public QObject {
 public:
  explicit AnswerWhenOpen(std::function<void(T*)> answer) : answer_(std::move(answer)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer_.stop();
      ++answered;
      answer_(dialog);
    });
    timer_.start(5);
  }
  int answered = 0;

 private:
  std::function<void(T*)> answer_;
  QTimer timer_;
};

// Waits until the browser's model has listed `folder` and returns its index.
QModelIndex Listed(FolderBrowser& browser, const QString& folder) {
  QModelIndex index;
  WaitUntil([&] {
    index = browser.Model()->index(folder);
    if (!index.isValid()) return false;
    browser.Tree()->scrollTo(index);
    return true;
  });
  return index;
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    InstallWindowFonts();
    qApp->setQuitOnLastWindowClosed(false);
  }

  void nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qt");
    QTest::newRow("the project filter") << "Projekt GM6|*.gm6" << QStringList{"Projekt GM6 (*.gm6)"};
    QTest::newRow("two entries, two patterns")
        << "Obrazy|*.bmp;*.png|Wszystkie|*.*" << QStringList{"Obrazy (*.bmp *.png)", "Wszystkie (*.*)"};
    QTest::newRow("empty") << "" << QStringList{};
  }

  void nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qt);
    QCOMPARE(OpenDialog::NameFilters(filter), qt);
  }

  void openFileDialogSettings() {
    fx::TempDir temp;
    const std::string offered = temp / "ostatni.gm6";
    fx::WriteFile(offered, "x");
    QFileDialog dialog;
    ConfigureOpenFileDialog(dialog, {"Wybierz plik projektu ( GM6 )", {"Projekt GM6 (*.gm6)"},
                                     Q(offered)});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Wybierz plik projektu ( GM6 )"));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Projekt GM6 (*.gm6)")});
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Projekt GM6 (*.gm6)"));
    QVERIFY(dialog.isSizeGripEnabled());
    QCOMPARE(dialog.directory().absolutePath(), Q(temp.path()));
    QCOMPARE(dialog.selectedFiles(), QStringList{Q(offered)});
  }

  void openFileDialogChoice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("a project file") << "gra.gm6" << true;
    QTest::newRow("a project file with another extension") << "gra.dat" << true;
    QTest::newRow("a name that does not exist") << "brak.gm6" << false;
    QTest::newRow("cancelled") << "" << false;
  }

  // The real dialog through the seam: what it returns for the file the user picked.
  void openFileDialogChoice() {
    QFETCH(QString, name);
    QFETCH(bool, chosen);
    fx::TempDir temp;
    fx::WriteFile(temp / "gra.gm6", "a");
    fx::WriteFile(temp / "gra.dat", "b");
    QWidget owner;
    owner.show();
    QtSelectionDialogs dialogs;
    bool stayed_open = false;
    AnswerWhenOpen<QFileDialog> user([&](QFileDialog* dialog) {
      if (name.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(Q(temp / name.toStdString()));
      // A name that does not exist is refused by the dialog itself: it says so in a box of
      // its own and stays open.
      BoxWatcher refusal;
      static_cast<QDialog*>(dialog)->accept();  // as its Open button does
      stayed_open = dialog->isVisible();
      if (stayed_open) dialog->reject();
    });
    const auto result = dialogs.ChooseProjectFile(
        &owner, {"Wybierz plik projektu ( GM6 )", {"Projekt GM6 (*.gm6)"}, Q(temp / "gra.gm6")});
    QCOMPARE(user.answered, 1);
    QCOMPARE(result.has_value(), chosen);
    if (chosen) QCOMPARE(*result, Q(temp / name.toStdString()));
    QCOMPARE(stayed_open, !chosen && !name.isEmpty());
  }

  void folderBrowserStart() {
    QWidget owner;
    owner.setGeometry(10, 10, 100, 100);
    owner.show();
    FolderBrowser browser(kPrompt, &owner);
    QCOMPARE(browser.Prompt()->text(), kPrompt);
    QVERIFY(browser.Prompt()->wordWrap());
    QVERIFY(browser.Model()->isReadOnly());
    QVERIFY(browser.Model()->filter().testFlag(QDir::AllDirs));
    QVERIFY(!browser.Model()->filter().testFlag(QDir::Files));
    QVERIFY(!browser.Model()->filter().testFlag(QDir::Hidden));
    QCOMPARE(browser.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // No box for typing a path, no button but OK and Cancel.
    QVERIFY(browser.findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(browser.findChildren<QPushButton*>().size(), 2);
    QCOMPARE(browser.Buttons()->standardButtons(),
             QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    // The tree starts at the root, opened, with nothing selected and OK disabled.
    browser.show();
    const QModelIndex root = browser.Model()->index(QStringLiteral("/"));
    QVERIFY(root.isValid());
    QCOMPARE(browser.Tree()->model()->index(0, 0), root);
    QVERIFY(browser.Tree()->isExpanded(root));
    QVERIFY(browser.Tree()->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(browser.SelectedFolder(), QString());
    QVERIFY(!browser.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(browser.isSizeGripEnabled());
    // Centred on the screen, not placed over an owner.
    const QPoint off = QGuiApplication::primaryScreen()->availableGeometry().center() -
                       browser.geometry().center();
    QVERIFY2(std::abs(off.x()) <= 4 && std::abs(off.y()) <= 4,
             qPrintable(QStringLiteral("%1,%2 off centre").arg(off.x()).arg(off.y())));
  }

  // Folders are listed and can be chosen; files are not listed.
  void folderBrowserChoice() {
    fx::TempDir temp;
    std::filesystem::create_directory(temp / "wyniki");
    fx::WriteFile(temp / "plik.gm6", "x");
    FolderBrowser browser(kPrompt);
    browser.show();
    const QModelIndex folder = Listed(browser, Q(temp / "wyniki"));
    QVERIFY(folder.isValid());
    const QModelIndex parent = folder.parent();
    QVERIFY(WaitUntil([&] { return browser.Model()->rowCount(parent) == 1; }));
    QCOMPARE(browser.Model()->fileName(browser.Model()->index(0, 0, parent)), QStringLiteral("wyniki"));
    browser.Tree()->setCurrentIndex(folder);
    QCOMPARE(browser.SelectedFolder(), Q(temp / "wyniki"));
    QVERIFY(browser.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
  }

  void chooseOutputFolder_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
  }

  // Through the seam, twice: each opening is a new browser with nothing selected.
  void chooseOutputFolder() {
    QFETCH(bool, chosen);
    fx::TempDir temp;
    std::filesystem::create_directory(temp / "wyniki");
    QWidget owner;
    owner.show();
    QtSelectionDialogs dialogs;
    for (int opening = 0; opening < 2; ++opening) {
      QString selected_at_start = QStringLiteral("?");
      QString prompt;
      QWidget* parent = nullptr;
      AnswerWhenOpen<FolderBrowser> user([&](FolderBrowser* browser) {
        selected_at_start = browser->SelectedFolder();
        prompt = browser->Prompt()->text();
        parent = browser->parentWidget();
        if (!chosen) {
          browser->Buttons()->button(QDialogButtonBox::Cancel)->click();
          return;
        }
        browser->Tree()->setCurrentIndex(Listed(*browser, Q(temp / "wyniki")));
        browser->Buttons()->button(QDialogButtonBox::Ok)->click();
      });
      const auto result = dialogs.ChooseOutputFolder(&owner, kPrompt);
      QCOMPARE(user.answered, 1);
      QCOMPARE(selected_at_start, QString());
      QCOMPARE(prompt, kPrompt);
      QCOMPARE(parent, &owner);
      QCOMPARE(result.has_value(), chosen);
      if (chosen) QCOMPARE(*result, Q(temp / "wyniki"));
    }
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
