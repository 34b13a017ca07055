// The real dialogs behind the selection seam: Qt's open-file dialog as the open flow sets it
// up, and the folder browser. Each is shown offscreen and answered by the test in place of
// a user.
#include <QAbstractItemModelTester>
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

#include <cerrno>
#include <filesystem>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

#include "folder_browser.h"
#include "gui_test_support.h"
#include "open_dialog.h"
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
    index = browser.Model()->Find(folder);
    if (!index.isValid()) return false;
    browser.Tree()->scrollTo(index);
    return true;
  });
  return index;
}

// Makes `folders` and `files` under `base`; a file named "link:A->B" is a symbolic link A
// to B.
void MakeTree(const QString& base, const QStringList& folders, const QStringList& files) {
  const std::filesystem::path root = base.toStdString();
  for (const QString& folder : folders) std::filesystem::create_directories(root / folder.toStdString());
  for (const QString& file : files) {
    if (file.startsWith(QStringLiteral("link:"))) {
      const QStringList ends = file.mid(5).split(QStringLiteral("->"));
      std::filesystem::create_directory_symlink(root / ends[1].toStdString(), root / ends[0].toStdString());
      continue;
    }
    fx::WriteFile((root / file.toStdString()).string(), "x");
  }
}

// Places under `base`: `home` relative to it unless absolute or empty, media roots relative.
FolderBrowserPlaces Places(const QString& base, const QString& home, const QStringList& media_roots) {
  FolderBrowserPlaces places;
  places.home = home.isEmpty() || home.startsWith(QLatin1Char('/')) ? home : base + "/" + home;
  for (const QString& root : media_roots) places.media_roots << base + "/" + root;
  return places;
}

QString Describe(const QString& base, const TopLevelFolder& folder) {
  const char* kind = folder.kind == TopLevelFolder::Kind::Home     ? "home"
                     : folder.kind == TopLevelFolder::Kind::Volume ? "volume"
                                                                   : "root";
  QString path = folder.path;
  if (path.startsWith(base + "/")) path = path.mid(base.size() + 1);
  QString label = folder.label;
  if (label.startsWith(base + "/")) label = "@" + label.mid(base.size() + 1);
  return QStringLiteral("%1:%2:%3").arg(QLatin1String(kind), label, path);
}

// Processes events, resting between rounds, until `condition` holds; false if the hang guard
// ran out first. The file-system models notice a removed folder only when their watcher's
// notice has been handled, which a loop polling without rest can hold up.
bool Eventually(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, kHangGuardMs);
}

// Opens `index` and every folder above it, from the top down, as a user does.
void ExpandDownTo(QTreeView& view, const QModelIndex& index) {
  QList<QPersistentModelIndex> chain;
  for (QModelIndex up = index; up.isValid(); up = up.parent()) chain.prepend(up);
  for (const QPersistentModelIndex& folder : chain) view.expand(folder);
}

}  // namespace

class DialogsTest : public WindowTestCase {
  Q_OBJECT

 private slots:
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

  void topLevelFolders_data() {
    QTest::addColumn<QStringList>("folders");  // made under the temporary folder
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("home");              // relative, or absolute as given
    QTest::addColumn<QStringList>("mediaRoots");    // relative
    QTest::addColumn<QStringList>("expected");      // kind:label:path, paths relative
    const QStringList media{"media/ala", "run/media/ala"};
    QTest::newRow("home, volumes of both media roots by name, then the root")
        << QStringList{"home/ala", "media/ala/USB", "media/ala/Aparat", "run/media/ala/DVD"}
        << QStringList{} << "home/ala" << media
        << QStringList{"home:@home/ala:home/ala", "volume:Aparat:media/ala/Aparat",
                       "volume:USB:media/ala/USB", "volume:DVD:run/media/ala/DVD", "root:/:/"};
    QTest::newRow("no media roots on this machine")
        << QStringList{"home/ala"} << QStringList{} << "home/ala" << media
        << QStringList{"home:@home/ala:home/ala", "root:/:/"};
    QTest::newRow("a media root with nothing mounted")
        << QStringList{"home/ala", "media/ala"} << QStringList{} << "home/ala" << media
        << QStringList{"home:@home/ala:home/ala", "root:/:/"};
    QTest::newRow("files, hidden folders and links under a media root are not volumes")
        << QStringList{"home/ala", "media/ala/.ukryty", "media/ala/USB"}
        << QStringList{"media/ala/plik", "link:media/ala/skrot->home/ala"} << "home/ala" << media
        << QStringList{"home:@home/ala:home/ala", "volume:USB:media/ala/USB", "root:/:/"};
    QTest::newRow("a home folder that does not exist is left out")
        << QStringList{"media/ala/USB"} << QStringList{} << "home/brak" << media
        << QStringList{"volume:USB:media/ala/USB", "root:/:/"};
    QTest::newRow("a home folder that is the root is listed once")
        << QStringList{} << QStringList{} << "/" << media << QStringList{"root:/:/"};
    QTest::newRow("no home at all") << QStringList{} << QStringList{} << "" << media
                                    << QStringList{"root:/:/"};
    QTest::newRow("a home given with a trailing slash and dots is shown cleaned")
        << QStringList{"home/ala"} << QStringList{} << "home/./ala/" << media
        << QStringList{"home:@home/ala:home/ala", "root:/:/"};
    QTest::newRow("the same media root twice lists its volumes once")
        << QStringList{"home/ala", "media/ala/USB"} << QStringList{} << "home/ala"
        << QStringList{"media/ala", "media/ala/"}
        << QStringList{"home:@home/ala:home/ala", "volume:USB:media/ala/USB", "root:/:/"};
  }

  void topLevelFolders() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QString, home);
    QFETCH(QStringList, mediaRoots);
    QFETCH(QStringList, expected);
    fx::TempDir temp;
    const QString base = Q(temp.path());
    MakeTree(base, folders, files);
    const std::vector<TopLevelFolder> listed = TopLevelFolders(Places(base, home, mediaRoots));
    QStringList seen;
    for (const TopLevelFolder& folder : listed) seen << Describe(base, folder);
    QCOMPARE(seen, expected);
  }

  // The browser as it opens: the top level closed, nothing selected, OK disabled; folders
  // only, no box for typing a path, no button but OK and Cancel; centred.
  void folderBrowserStart() {
    fx::TempDir temp;
    const QString base = Q(temp.path());
    MakeTree(base, {"home/ala/gry", "media/ala/USB/zdjecia", "run/media/ala/DVD"}, {});
    QWidget owner;
    owner.setGeometry(10, 10, 100, 100);
    owner.show();
    FolderBrowser browser(kPrompt, &owner, Places(base, "home/ala", {"media/ala", "run/media/ala"}));
    QCOMPARE(browser.Prompt()->text(), kPrompt);
    QVERIFY(browser.Prompt()->wordWrap());
    for (int entry = 0; entry < int(browser.Model()->TopLevel().size()); ++entry) {
      QFileSystemModel* source = browser.Model()->SourceModel(entry);
      QVERIFY(source->isReadOnly());
      QVERIFY(source->filter().testFlag(QDir::AllDirs));
      QVERIFY(!source->filter().testFlag(QDir::Files));
      QVERIFY(!source->filter().testFlag(QDir::Hidden));
    }
    QCOMPARE(browser.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(browser.findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(browser.findChildren<QPushButton*>().size(), 2);
    QCOMPARE(browser.Buttons()->standardButtons(),
             QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    // The top level as the tree shows it, in its order, each entry closed but openable.
    QAbstractItemModel* shown = browser.Tree()->model();
    QCOMPARE(shown->rowCount(), 4);
    QStringList labels;
    for (int row = 0; row < shown->rowCount(); ++row) {
      const QModelIndex entry = shown->index(row, 0);
      labels << entry.data().toString();
      QVERIFY2(!browser.Tree()->isExpanded(entry), qPrintable(labels.last()));
      QVERIFY2(shown->hasChildren(entry), qPrintable(labels.last()));
    }
    QCOMPARE(labels, QStringList({base + "/home/ala", "USB", "DVD", "/"}));
    QCOMPARE(shown->columnCount(), 1);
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

  void folderBrowserChoice_data() {
    QTest::addColumn<int>("entry");       // the top-level entry opened
    QTest::addColumn<QStringList>("steps");  // folder names opened below it, the last chosen
    QTest::addColumn<QString>("chosen");  // relative to the temporary folder, or absolute
    QTest::newRow("the home folder itself") << 0 << QStringList{} << "home/ala";
    QTest::newRow("a folder in the home folder") << 0 << QStringList{"gry"} << "home/ala/gry";
    QTest::newRow("a volume") << 1 << QStringList{} << "media/ala/USB";
    QTest::newRow("a folder on a volume two levels down")
        << 1 << QStringList{"zdjecia", "2024"} << "media/ala/USB/zdjecia/2024";
    QTest::newRow("the root") << 2 << QStringList{} << "/";
    QTest::newRow("the home folder's folder reached from the root") << 2 << QStringList{} << "@home/ala/gry";
  }

  // A folder chosen by opening the tree as a user does; files and hidden folders are not
  // listed on the way.
  void folderBrowserChoice() {
    QFETCH(int, entry);
    QFETCH(QStringList, steps);
    QFETCH(QString, chosen);
    fx::TempDir temp;
    const QString base = Q(temp.path());
    MakeTree(base, {"home/ala/gry", "home/ala/.ukryty", "media/ala/USB/zdjecia/2024"},
             {"home/ala/plik.gm6", "media/ala/USB/zdjecia/obraz.bmp"});
    FolderBrowser browser(kPrompt, nullptr, Places(base, "home/ala", {"media/ala"}));
    browser.show();
    QTreeView* tree = browser.Tree();
    // Persistent: the tree sorts each folder's listing as it comes in, which moves rows.
    QPersistentModelIndex at = tree->model()->index(entry, 0);
    if (chosen.startsWith(QLatin1Char('@'))) {
      // Down from "/" through every folder of the temporary folder's path.
      chosen = base + QLatin1Char('/') + chosen.mid(1);
      steps = chosen.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    } else if (!chosen.startsWith(QLatin1Char('/'))) {
      chosen = base + QLatin1Char('/') + chosen;
    }
    for (const QString& name : steps) {
      tree->expand(at);
      QModelIndex next;
      QVERIFY2(WaitUntil([&] {
                 const int rows = tree->model()->rowCount(at);
                 for (int row = 0; row < rows; ++row) {
                   if (tree->model()->index(row, 0, at).data().toString() == name) {
                     next = tree->model()->index(row, 0, at);
                     return true;
                   }
                 }
                 return false;
               }),
               qPrintable(name));
      at = next;
    }
    if (chosen.startsWith(base + "/home/ala")) {
      // What the home folder lists once loaded: its folders, without files or hidden ones.
      const QModelIndex home = tree->model()->index(0, 0);
      tree->expand(home);
      QVERIFY(WaitUntil([&] { return tree->model()->rowCount(home) == 1; }));
      QCOMPARE(tree->model()->index(0, 0, home).data().toString(), QStringLiteral("gry"));
    }
    tree->setCurrentIndex(at);
    QCOMPARE(browser.SelectedFolder(), chosen);
    QVERIFY(browser.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    tree->selectionModel()->clearSelection();
    QVERIFY(!browser.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
  }

  // The tree stays a consistent model while folders come and go under an entry that is open
  // and under the same folder reached through another entry: Qt's model tester checks the
  // whole tree after every change. The last entry stands for "/" here, at the temporary
  // folder, since the tester walks every folder below every entry.
  void folderTreeFollowsChanges() {
    fx::TempDir temp;
    const QString base = Q(temp.path());
    MakeTree(base, {"home/ala/b", "home/ala/d", "media/ala/USB"}, {});
    FolderTreeModel model({{TopLevelFolder::Kind::Home, base + "/home/ala", base + "/home/ala"},
                           {TopLevelFolder::Kind::Volume, base + "/media/ala/USB", "USB"},
                           {TopLevelFolder::Kind::Root, base, base}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.show();
    auto names = [&](const QModelIndex& parent) {
      QStringList listed;
      for (int row = 0; row < model.rowCount(parent); ++row) {
        listed << model.index(row, 0, parent).data().toString();
      }
      return listed;
    };
    const QPersistentModelIndex home = model.index(0, 0);
    view.expand(home);
    QVERIFY(Eventually([&] { return model.rowCount(home) == 2; }));
    // The home folder also under the last entry, opened down to it.
    QPersistentModelIndex deep;
    const int root_entry = int(model.TopLevel().size()) - 1;
    QVERIFY(Eventually([&] {
      deep = model.Find(base + "/home/ala", root_entry);
      return deep.isValid();
    }));
    QVERIFY(deep.parent().isValid());
    QCOMPARE(model.FilePath(deep.parent().parent()), base);
    QCOMPARE(model.FilePath(deep), base + "/home/ala");
    ExpandDownTo(view, deep);
    QVERIFY(Eventually([&] { return model.rowCount(deep) == 2; }));

    std::filesystem::create_directory(temp / "home/ala/a");
    std::filesystem::create_directory(temp / "home/ala/c");
    QVERIFY(Eventually([&] { return names(home) == QStringList({"a", "b", "c", "d"}); }));
    QVERIFY(Eventually([&] { return names(deep) == QStringList({"a", "b", "c", "d"}); }));
    // A folder opened and selected keeps its place through the changes around it.
    const QModelIndex c = model.index(2, 0, home);
    view.expand(c);
    view.setCurrentIndex(c);
    std::filesystem::remove(temp / "home/ala/b");
    QVERIFY(Eventually([&] { return names(home) == QStringList({"a", "c", "d"}); }));
    QVERIFY(Eventually([&] { return names(deep) == QStringList({"a", "c", "d"}); }));
    QCOMPARE(model.FilePath(view.currentIndex()), base + "/home/ala/c");
    // A volume unplugged: its folder goes from the tree where it was listed.
    const QPersistentModelIndex volume = model.index(1, 0);
    QCOMPARE(model.FilePath(volume), base + "/media/ala/USB");
    std::filesystem::create_directory(temp / "media/ala/USB/zdjecia");
    view.expand(volume);
    QVERIFY(Eventually([&] { return names(volume) == QStringList({"zdjecia"}); }));
    const QPersistentModelIndex media = model.Find(base + "/media/ala", root_entry);
    ExpandDownTo(view, media);
    QVERIFY(Eventually([&] { return names(media) == QStringList({"USB"}); }));
    std::filesystem::remove_all(temp / "media/ala/USB");
    QVERIFY(Eventually([&] { return names(media).isEmpty(); }));
    QCOMPARE(names(home), QStringList({"a", "c", "d"}));
  }

  // Listing a folder opens none of its files. Qt's default icon provider learns a file's
  // type from its first bytes when the name does not tell, so listing the folders of a
  // folder full of files would read every one, and a file whose read never returns
  // (/proc/kmsg, a file on a hung network mount) would block the program for good. The
  // files here have names without an extension; inotify reports any opening of them.
  void listingOpensNoFile() {
    fx::TempDir temp;
    const QString base = Q(temp.path());
    MakeTree(base, {"home/ala/gry"}, {"home/ala/dane", "home/ala/notatki", "home/ala/README"});
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    for (const char* name : {"dane", "notatki", "README"}) {
      QVERIFY(inotify_add_watch(watch, (temp / "home/ala/" + name).c_str(), IN_OPEN) >= 0);
    }
    {
      FolderBrowser browser(kPrompt, nullptr, Places(base, "home/ala", {}));
      browser.show();
      QTreeView* tree = browser.Tree();
      const QPersistentModelIndex home = tree->model()->index(0, 0);
      tree->expand(home);
      QVERIFY(Eventually([&] { return tree->model()->rowCount(home) == 1; }));
      QCOMPARE(tree->model()->index(0, 0, home).data().toString(), QStringLiteral("gry"));
    }
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    const int read_error = errno;
    ::close(watch);
    QCOMPARE(got, ssize_t(-1));
    QCOMPARE(read_error, EAGAIN);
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
