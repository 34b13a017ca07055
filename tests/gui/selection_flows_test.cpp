// The open flow (BOpenClick) and the folder flow (BSelectClick) over scripted dialogs, a file
// dropped onto the window, errors that escape a handler, and the whole road from start-up
// to the written files driven through the window.
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QPlainTextEdit>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "accepted_versions.h"
#include "gui_test_support.h"
#include "open_dialog.h"
#include "common/texts.h"
#include "window_texts.h"

using namespace korvane;
using namespace korvane::gui_test;
namespace fx = korvane::fixture;

namespace {

// These texts are held as UTF-8 and the window is read back as QString, so they are converted once
// here. The table rows and the comparisons then share the same values.
const QString kOk = QString::fromUtf8(texts::kProjectAccepted);
const QString kFolderText = QString::fromUtf8(texts::kFolderChosen);
const QString kUnreadable = QString::fromUtf8(texts::kUnreadable);
const QString kNotAProject = QString::fromUtf8(texts::kNotAProject);
const QString kVersion = QString::fromUtf8(texts::kUnsupportedVersion);

// Writes the file a row of a table names; returns its path.
std::string MakeFile(const fx::TempDir& temp, const QString& kind) {
  // Every kind starts from the same complete project and spoils only what its name says, so a row
  // fails for that one reason. A kind that no branch matches, such as "valid", goes to disk
  // unchanged.
  fx::Project project = fx::CompleteProject();
  std::string name = "gra.gm6";
  if (kind == "other extension") name = "gra.dat";
  if (kind == "wrong signature") project.signature = 1234320;
  if (kind == "version 601") project.version = 601;
  // Both fields are wrong at once so that a row can show which check speaks first: openFlow
  // expects kNotAProject here, not the version text.
  if (kind == "wrong signature and version") {
    project.signature = 0;
    project.version = 601;
  }
  const std::string path = temp / name;
  std::string bytes = fx::Serialize(project);
  // The cut comes after serializing, so the 7 bytes left are a correct beginning and only the
  // length is at fault.
  if (kind == "7 bytes") bytes.resize(7);
  // Returns before WriteFile, which would otherwise be asked to write to a path that is now a
  // directory.
  if (kind == "folder") {
    std::filesystem::create_directory(path);
    return path;
  }
  fx::WriteFile(path, bytes);
  if (kind == "vanished") std::filesystem::remove(path);
  return path;
}

// Holds a write lock on a file, as a program that has it open for writing does.
class WriteHolder {
 public:
  // The descriptor has to be open for writing, because fcntl refuses F_WRLCK on one that can only
  // read. If open fails, fd_ is negative and the rest of the class does nothing with it.
  explicit WriteHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) {
    // The zeroes matter: a start and length of 0 cover the whole file, and the kernel rejects an
    // open-file-description lock whose l_pid is not 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An F_OFD_SETLK lock belongs to this open file description and not to the process, so it
    // conflicts with another opening of the file by the window in this same process. An ordinary
    // F_SETLK lock would not, as both sides would have one owner. The call does not wait; a
    // refusal shows up as locked() being false.
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~WriteHolder() {
    // Closing the descriptor also gives up the lock, so the file stays held exactly as long as
    // this object lives.
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// The states build on each other: Ready is ProjectAccepted plus a chosen folder, and Reach passes
// through the earlier one to get there.
enum class State { Start, ProjectAccepted, Ready };

// Brings a fresh window into `state` with a valid project and a folder under `temp`.
bool Reach(WindowUnderTest& form, State state, const fx::TempDir& temp) {
  if (state == State::Start) return true;
  // The setup file gets a subfolder and a name of its own, so it cannot collide with the gra.gm6
  // that MakeFile later writes into `temp`. EFPath therefore visibly changes when a test chooses a
  // second file.
  std::filesystem::create_directories(temp / "first");
  const std::string first = temp / "first/pierwszy.gm6";
  fx::WriteFile(first, fx::Serialize(fx::CompleteProject()));
  // The answer must be queued before the click, because click() runs the handler before it returns
  // and the next line already reads the outcome.
  form.dialogs->file_answers.push_back(Q(first));
  form->BOpen->click();
  // Success is judged by the button the step should enable. The caller wraps Reach in QVERIFY, so
  // a broken setup stops the test before its own checks.
  if (!form->BSelect->isEnabled()) return false;
  if (state == State::ProjectAccepted) return true;
  form.dialogs->folder_answers.push_back(Q(temp.path()));
  form->BSelect->click();
  return form->BExtract->isEnabled();
}

// The visible state a flow may change. Tests take one before and one after an action and compare
// field by field, which also catches changes that should not have happened.
struct Snapshot {
  QString efpath, edpath, status;
  bool bopen, bselect, bextract;
};

Snapshot Take(const WindowUnderTest& form) {
  // The braces fill the members in declaration order, three texts and then three flags. Reordering
  // Snapshot without this list would swap values of the same type without a compile error.
  return {form->EFPath->toPlainText(), form->EDPath->toPlainText(), form->Log->text(),
          form->BOpen->isEnabled(), form->BSelect->isEnabled(), form->BExtract->isEnabled()};
}

// Sends the events straight to the widget, without a real drag of the platform. sendEvent returns
// after handling, so both results are ready on return, and `mime` stays the caller's.
void SendDrag(QWidget* target, QMimeData* mime, bool* enter_accepted, bool* drop_accepted) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  // The event starts out refused, so an accepted result can only come from a handler that took it.
  // The drop below is prepared the same way.
  enter.setAccepted(false);
  // The enter has to go first, since Qt hands a drop to the widget that accepted the enter.
  QApplication::sendEvent(target, &enter);
  *enter_accepted = enter.isAccepted();
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(target, &drop);
  *drop_accepted = drop.isAccepted();
}

}  // namespace

// QTest keeps table values in QVariant, so addColumn<State> and QFETCH need State registered as a
// metatype. The macro specializes a Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(State)

class SelectionFlowsTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  void openFlow_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("file");      // what the dialog returns, see MakeFile; "cancel"
    QTest::addColumn<QString>("status");    // "kept": the status line is not touched
    QTest::addColumn<bool>("pathShown");    // EFPath shows the chosen path
    QTest::addColumn<bool>("accepted");     // BSelect becomes (or stays) enabled

    QTest::newRow("cancel") << State::Start << "cancel" << "kept" << false << false;
    // The path is shown although the status line stays as it was: a file that cannot be found
    // still reaches EFPath. The folder row below expects the same.
    QTest::newRow("a file that vanished") << State::Start << "vanished" << "kept" << true << false;
    QTest::newRow("a folder, not a file") << State::Start << "folder" << "kept" << true << false;
    QTest::newRow("7 bytes") << State::Start << "7 bytes" << kUnreadable << true << false;
    QTest::newRow("held open for writing") << State::Start << "held" << kUnreadable << true << false;
    QTest::newRow("wrong signature") << State::Start << "wrong signature" << kNotAProject << true
                                     << false;
    QTest::newRow("signature with version 601") << State::Start << "version 601" << kVersion << true
                                                << false;
    QTest::newRow("wrong signature and wrong version")
        << State::Start << "wrong signature and version" << kNotAProject << true << false;
    QTest::newRow("valid") << State::Start << "valid" << kOk << true << true;
    // The extension plays no part in accepting a file; a complete project in gra.dat passes just
    // as gra.gm6 does.
    QTest::newRow("valid with another extension") << State::Start << "other extension" << kOk
                                                  << true << true;
    // After a failure BSelect stays enabled, because the project accepted earlier is not taken
    // back, while EFPath and the status line already speak of the failing file.
    QTest::newRow("accepted, then a failing file") << State::ProjectAccepted << "wrong signature"
                                                   << kNotAProject << true << true;
    QTest::newRow("accepted, then cancel") << State::ProjectAccepted << "cancel" << "kept" << false
                                           << true;
    QTest::newRow("Ready, then a failing file") << State::Ready << "version 601" << kVersion << true
                                                << true;
    QTest::newRow("Ready, then a vanished file") << State::Ready << "vanished" << "kept" << true
                                                 << true;
    QTest::newRow("Ready, then a valid file") << State::Ready << "valid" << kOk << true << true;
    QTest::newRow("Ready, then cancel") << State::Ready << "cancel" << "kept" << false << true;
  }

  void openFlow() {
    QFETCH(State, state);
    QFETCH(QString, file);
    QFETCH(QString, status);
    QFETCH(bool, pathShown);
    QFETCH(bool, accepted);
    fx::TempDir temp;
    WindowUnderTest form;
    QVERIFY(Reach(form, state, temp));
    // Taken after Reach, so "kept" means the text of the reached state; in Ready that is what the
    // folder step wrote, not the text at start-up.
    const Snapshot before = Take(form);

    std::string path;
    // Declared outside the branch so that the lock lasts beyond the click below. A holder local to
    // the branch would release the file before the window tries to read it.
    std::unique_ptr<WriteHolder> holder;
    if (file == "cancel") {
      form.dialogs->file_answers.push_back(std::nullopt);
    } else {
      // MakeFile knows no "held"; the row uses a valid file, so the lock alone can make it
      // unreadable.
      path = MakeFile(temp, file == "held" ? QStringLiteral("valid") : file);
      if (file == "held") {
        holder = std::make_unique<WriteHolder>(path);
        // Without the lock this row would only test a plain valid file, and its failure would
        // point at the window instead of the setup.
        QVERIFY(holder->locked());
      }
      form.dialogs->file_answers.push_back(Q(path));
    }
    form->BOpen->click();

    const Snapshot after = Take(form);
    QCOMPARE(after.efpath, pathShown ? Q(path) : before.efpath);
    QCOMPARE(after.status, status == "kept" ? before.status : status);
    QCOMPARE(after.bselect, accepted);
    // Nothing disables a button or clears the folder.
    QCOMPARE(after.bopen, true);
    // Holds in both directions: a valid file from Start does not enable BExtract yet, and a new
    // file in Ready does not disable it.
    QCOMPARE(after.bextract, before.bextract);
    QCOMPARE(after.edpath, before.edpath);
    // The dialog as the flow set it up, over the window.
    const OpenFileRequest& request = form.dialogs->file_requests.back();
    QCOMPARE(request.title, QStringLiteral("Wybierz plik projektu ( GM6 )"));
    QCOMPARE(request.name_filters, QStringList{QStringLiteral("Projekt GM6 (*.gm6)")});
    // Owners are recorded for file and folder dialogs alike, and Reach may have opened some
    // already, so the last entry is the one under test.
    QCOMPARE(form.dialogs->owners.back(), static_cast<QWidget*>(form.window.get()));
    QCOMPARE(form->FDialog->Title(), QStringLiteral("Wybierz plik projektu ( GM6 )"));
    // FDialog keeps its filter as description|pattern, while the request above carries the same
    // filter in Qt's form with the pattern in parentheses.
    QCOMPARE(form->FDialog->Filter(), QStringLiteral("Projekt GM6|*.gm6"));
  }

  // Under --all-versions the dialog offers every extension of the format and a version-8
  // project is accepted; without it the same file keeps the version text.
  void allVersionsOpenFlow_data() {
    QTest::addColumn<bool>("allVersions");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("default") << false << QStringList{"Projekt GM6 (*.gm6)"} << false;
    QTest::newRow("all versions") << true << QStringList{"Projekty (*.gm6 *.gmd *.gmk *.gm81)"}
                                  << true;
  }

  void allVersionsOpenFlow() {
    QFETCH(bool, allVersions);
    QFETCH(QStringList, filters);
    QFETCH(bool, accepted);
    SetWindowAcceptedVersions(allVersions ? AcceptedVersions::All : AcceptedVersions::Gm6Only);
    fx::TempDir temp;
    WindowUnderTest form;
    const std::string path = temp / "gra.gmk";
    fx::WriteFile(path, fx::Serialize(fx::CompleteProject(800)));
    form.dialogs->file_answers.push_back(Q(path));
    form->BOpen->click();
    // Put back before the first comparison: a failing QCOMPARE returns at once and would leave All
    // set for the tests that follow.
    SetWindowAcceptedVersions(AcceptedVersions::Gm6Only);
    QCOMPARE(form.dialogs->file_requests.back().name_filters, filters);
    QCOMPARE(form->BSelect->isEnabled(), accepted);
    QCOMPARE(form->Log->text(),
             QString::fromUtf8(accepted ? texts::kProjectAccepted : texts::kUnsupportedVersion));
  }

  // Each opening offers the file chosen at the last successful one.
  void lastFileOffered() {
    fx::TempDir temp;
    WindowUnderTest form;
    const std::string first = MakeFile(temp, "valid");
    const std::string second = temp / "inny.gm6";
    // Deliberately not a project. "Successful" refers to the dialog, so a chosen file is
    // remembered even when its content is rejected.
    fx::WriteFile(second, "not a project at all");
    form.dialogs->file_answers = {Q(first), std::nullopt, Q(second), std::nullopt};
    for (int i = 0; i < 4; ++i) form->BOpen->click();
    QStringList offered;
    for (const auto& request : form.dialogs->file_requests) offered << request.offered_file;
    // The first opening offers nothing and returns `first`. The second offers `first` and is
    // cancelled, so the third offers `first` again and returns `second`. The fourth offers
    // `second`, and its cancel only serves to get that request recorded.
    QCOMPARE(offered, QStringList({"", Q(first), Q(first), Q(second)}));
  }

  void folderFlow_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("chosen");
    // There is no Start row, because BSelect is disabled there and click() on a disabled button
    // does nothing.
    QTest::newRow("chosen after the project") << State::ProjectAccepted << true;
    QTest::newRow("cancelled after the project") << State::ProjectAccepted << false;
    QTest::newRow("chosen again in Ready") << State::Ready << true;
    QTest::newRow("cancelled in Ready") << State::Ready << false;
  }

  void folderFlow() {
    QFETCH(State, state);
    QFETCH(bool, chosen);
    fx::TempDir temp;
    WindowUnderTest form;
    QVERIFY(Reach(form, state, temp));
    // A text no flow writes, set before the snapshot. In Ready the line may already hold the
    // folder text, and then a rewritten status would look the same as an untouched one.
    form->Log->setText(QStringLiteral("poprzedni"));
    const Snapshot before = Take(form);
    const std::string folder = temp / "wyniki dla gry";
    std::filesystem::create_directory(folder);
    // The explicit optional is needed, as QString and std::nullopt have no common type for the
    // conditional.
    form.dialogs->folder_answers.push_back(chosen ? std::optional<QString>(Q(folder)) : std::nullopt);
    form->BSelect->click();
    const Snapshot after = Take(form);
    QCOMPARE(form.dialogs->folder_prompts.back(),
             QStringLiteral("Wybierz folder, do którego mają być zapisane wyciągnięte zasoby:"));
    QCOMPARE(form.dialogs->owners.back(), static_cast<QWidget*>(form.window.get()));
    QCOMPARE(after.edpath, chosen ? Q(folder) : before.edpath);
    QCOMPARE(after.status, chosen ? QStringLiteral("Naciśnij przycisk \"Wyciągnij!\" aby rozpocząć.")
                                  : before.status);
    // Cancelling never changes BExtract: it stays disabled after the project alone and enabled in
    // Ready.
    QCOMPARE(after.bextract, chosen || before.bextract);
    QCOMPARE(after.efpath, before.efpath);
    QCOMPARE(after.bselect, true);
    QCOMPARE(after.bopen, true);
  }

  void errorsEscapingHandlers_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("openDialog");
    QTest::newRow("the open dialog fails") << State::Start << true;
    QTest::newRow("the open dialog fails in Ready") << State::Ready << true;
    QTest::newRow("the folder dialog fails") << State::ProjectAccepted << false;
  }

  // The application's error box with the error's message; the window stays as it was.
  void errorsEscapingHandlers() {
    QFETCH(State, state);
    QFETCH(bool, openDialog);
    fx::TempDir temp;
    WindowUnderTest form;
    form->show();
    QVERIFY(Reach(form, state, temp));
    const Snapshot before = Take(form);
    // Set only after Reach, whose own dialogs would otherwise run into the failure.
    form.dialogs->fail_next = "brak zasobów okna";
    BoxWatcher boxes;
    (openDialog ? form->BOpen : form->BSelect)->click();
    // The wait also guards the front() below, which must not be called on an empty list.
    QVERIFY(WaitUntil([&] { return !boxes.seen.empty(); }));
    const SeenBox& box = boxes.seen.front();
    QCOMPARE(box.caption, QStringLiteral("Korvane"));
    QCOMPARE(box.text, QStringLiteral("brak zasobów okna"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    const Snapshot after = Take(form);
    QCOMPARE(after.efpath, before.efpath);
    QCOMPARE(after.edpath, before.edpath);
    QCOMPARE(after.status, before.status);
    QCOMPARE(after.bselect, before.bselect);
    QCOMPARE(after.bextract, before.bextract);
    // The window goes on working.
    form.dialogs->file_answers.push_back(Q(MakeFile(temp, "valid")));
    form->BOpen->click();
    QCOMPARE(form->Log->text(), kOk);
  }

  void drops_data() {
    // The `status` column is read only for rows that are taken; the refused rows leave it empty
    // and are compared with the window's earlier status instead.
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("status");
    QTest::newRow("a project") << "valid" << "window" << true << kOk;
    QTest::newRow("a project onto the log") << "valid" << "log" << true << kOk;
    QTest::newRow("a project onto a path box") << "valid" << "path box" << true << kOk;
    // Taking a drop and accepting a project are separate decisions. One local file is taken
    // whatever it contains, and its content then decides the status text.
    QTest::newRow("a file with a wrong signature") << "wrong signature" << "window" << true
                                                   << kNotAProject;
    QTest::newRow("two files") << "two files" << "window" << false << "";
    QTest::newRow("a folder") << "folder" << "window" << false << "";
    QTest::newRow("a remote address") << "remote" << "window" << false << "";
    QTest::newRow("plain text") << "text" << "window" << false << "";
    QTest::newRow("a project while a run is going on") << "during run" << "window" << false << "";
  }

  // The run reads the file that was accepted, byte for byte, not the text EFPath shows: a
  // carriage return (which a text box turns into a line break) and a byte that is not UTF-8
  // (which has no text at all) stay in the path the run opens.
  void namesThatTextCannotHold_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("carriage return") << QByteArray("gra\r.gm6");
    QTest::newRow("byte that is not UTF-8") << QByteArray("gra\xff.gm6");
  }

  void namesThatTextCannotHold() {
    QFETCH(QByteArray, name);
    fx::TempDir temp;
    const std::string project = temp / name.toStdString();
    fx::WriteFile(project, fx::Serialize(fx::CompleteProject()));
    // A file whose name is what the text would turn the first into, holding another project.
    fx::Project other = fx::CompleteProject();
    // Without sprites the decoy is recognizable by its output: a run that opened it would write no
    // spr_hero_1.bmp and would not reach the count of 8 expected below.
    other.sprites.clear();
    fx::WriteFile(temp / "gra\n.gm6", fx::Serialize(other));
    const std::string output = temp / "wyniki";
    std::filesystem::create_directory(output);

    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    auto mime = std::make_unique<QMimeData>();
    // The list is written by hand because QUrl::fromLocalFile takes a QString, which cannot hold
    // the byte 0xFF. Percent-encoding keeps each byte, so "\r" travels as %0D and "\xff" as %FF,
    // while "/" is left alone to keep the path's structure. A uri-list line ends in CRLF.
    mime->setData(QStringLiteral("text/uri-list"),
                  "file://" + QByteArray::fromStdString(project).toPercentEncoding("/") + "\r\n");
    bool enter_accepted = false, drop_accepted = false;
    SendDrag(form.window.get(), mime.get(), &enter_accepted, &drop_accepted);
    QVERIFY(drop_accepted);
    QCOMPARE(form->Log->text(), kOk);
    // The box shows the replacement character, from which the original byte cannot be recovered; a
    // run that took its path from the text would look for another name.
    if (name.contains('\xff')) QVERIFY(form->EFPath->toPlainText().contains(QChar(0xFFFD)));
    form.dialogs->folder_answers.push_back(Q(output));
    form->BSelect->click();
    QVERIFY(RunAndWait(form));

    QCOMPARE(form->Log->text(), QStringLiteral("Wyciągnięto 8 plik(ów.)"));
    const std::string resource = output + "/" + name.toStdString() + "_(zasoby)";
    QVERIFY(fx::Exists(resource + "/Sprity/spr_hero_1.bmp"));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output)) {
      // Compared as raw bytes, so an output folder named after the displayed text fails here, and
      // the count below rules out a second folder.
      QCOMPARE(entry.path().string(), resource);
      ++entries;
    }
    QCOMPARE(entries, std::size_t{1});
  }

  // A drop runs the open flow as if the file had been chosen in the dialog.
  void drops() {
    QFETCH(QString, payload);
    QFETCH(QString, target);
    QFETCH(bool, taken);
    QFETCH(QString, status);
    fx::TempDir temp;
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    const Snapshot before = Take(form);

    auto* mime = new QMimeData;  // owned by the test, as a drag's data would be by the drag
    // SendDrag takes no ownership, so this frees the data on every way out, including the early
    // return of a failed check.
    std::unique_ptr<QMimeData> owner(mime);
    std::string path;
    if (payload == "valid" || payload == "wrong signature" || payload == "during run") {
      path = MakeFile(temp, payload == "during run" ? QStringLiteral("valid") : payload);
      mime->setUrls({QUrl::fromLocalFile(Q(path))});
    } else if (payload == "two files") {
      path = MakeFile(temp, "valid");
      // The same file twice: each address alone would be taken, so only their number can cause the
      // refusal.
      mime->setUrls({QUrl::fromLocalFile(Q(path)), QUrl::fromLocalFile(Q(path))});
    } else if (payload == "folder") {
      mime->setUrls({QUrl::fromLocalFile(Q(temp.path()))});
    } else if (payload == "remote") {
      mime->setUrls({QUrl(QStringLiteral("https://example.org/gra.gm6"))});
    } else {
      mime->setText(QStringLiteral("/tmp/gra.gm6"));
    }
    // Stands in for a run by its visible sign, a disabled BOpen. Snapshots are compared without
    // bopen here, so the change does not disturb the checks below.
    if (payload == "during run") form->BOpen->setEnabled(false);

    QWidget* onto = form.window.get();
    // In a scroll area the viewport is the widget under the pointer, so a real drag over the text
    // box would arrive there and not at the box itself.
    if (target == "log") onto = form->Logwin->viewport();
    if (target == "path box") onto = form->EDPath->viewport();
    bool enter_accepted = false, drop_accepted = false;
    SendDrag(onto, mime, &enter_accepted, &drop_accepted);
    QCOMPARE(enter_accepted, taken);
    QCOMPARE(drop_accepted, taken);
    const Snapshot after = Take(form);
    if (taken) {
      QCOMPARE(after.efpath, Q(path));
      QCOMPARE(after.status, status);
      QCOMPARE(after.bselect, status == kOk);
      // The open dialog offers the dropped file next time.
      form.dialogs->file_answers.push_back(std::nullopt);
      // A cancelled opening is enough, since only the offered file matters. `after` was taken
      // before it, so the last checks still describe the drop alone.
      form->BOpen->click();
      QCOMPARE(form.dialogs->file_requests.back().offered_file, Q(path));
    } else {
      QCOMPARE(after.efpath, before.efpath);
      QCOMPARE(after.status, before.status);
      QCOMPARE(after.bselect, before.bselect);
    }
    QCOMPARE(after.edpath, before.edpath);
    QCOMPARE(after.bextract, false);
  }

  // From start-up to the written files, by clicks on the window's buttons.
  void wholeRoad() {
    fx::TempDir temp;
    const std::string project = MakeFile(temp, "valid");
    const std::string output = temp / "wyniki";
    std::filesystem::create_directory(output);
    WindowUnderTest form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.window.get()));
    form.dialogs->file_answers.push_back(Q(project));
    form.dialogs->folder_answers.push_back(Q(output));

    QTest::mouseClick(form->BOpen, Qt::LeftButton);
    QCOMPARE(form->Log->text(), kOk);
    QTest::mouseClick(form->BSelect, Qt::LeftButton);
    QCOMPARE(form->Log->text(), kFolderText);
    QTest::mouseClick(form->BExtract, Qt::LeftButton);
    // Checked before any events are processed: the click returns while the run is still going.
    // WaitUntil then lets the window's events through until it has ended.
    QVERIFY(!form->BOpen->isEnabled());
    QVERIFY(WaitUntil([&] { return !form->IsRunning(); }));

    QCOMPARE(form->Log->text(), QStringLiteral("Wyciągnięto 8 plik(ów.)"));
    const std::vector<LogLine> log = ReadLog(*form->Logwin);
    // The size comes first, because a mismatch returns here and front() and back() are then not
    // called on an empty log.
    QCOMPARE(int(log.size()), 14);
    QCOMPARE(log.front(), (LogLine{"Obrazy z loadingu", true}));
    // The flag marks a bold heading; names under a heading are plain and start with a space.
    QCOMPARE(log.back(), (LogLine{" bg_sky", false}));
    const std::string resources = output + "/gra.gm6_(zasoby)";
    QCOMPARE(fx::ReadFile(resources + "/Soundy/snd_boom--boom.wav"), std::string("RIFF boom"));
    QCOMPARE(fx::ReadFile(resources + "/Sprity/spr_hero_1.bmp"), std::string("hero 1"));
    QCOMPARE(fx::ReadFile(resources + "/Backgroundy/bg_sky.bmp"), std::string("sky"));
    // The length is given because the content starts with zero bytes, where a plain C string would
    // end. The 10 is made up of 4 escaped bytes, 5 characters of " icon" and the literal's closing
    // zero.
    QCOMPARE(fx::ReadFile(resources + "/Ikona/ikona.ico"), std::string("\x00\x00\x01\x00 icon", 10));
    QVERIFY(form->BOpen->isEnabled() && form->BSelect->isEnabled() && form->BExtract->isEnabled());
  }
};

// Creates the QApplication the widgets need and runs each private slot, feeding it the rows of its
// _data partner. The .moc include below is needed because a class with Q_OBJECT is defined in a
// .cpp file.
QTEST_MAIN(SelectionFlowsTest)
#include "selection_flows_test.moc"
