#pragma once

// What the window's tests share: their set-up, dialogs answered by a script, a watcher that reads and
// closes the message boxes a run shows, the log read back from its view, and waiting
// for the event loop to bring a condition about.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "log_view.h"
#include "main_window.h"
#include "selection_dialogs.h"

namespace korvane::gui_test {

// The base of every window test object: before its first test the window's fonts are
// installed, and the application is kept running when a test closes its last window.
class WindowTestCase : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
};

// Only a guard against a hang: no test measures time, each waits for an event.
inline constexpr int kHangGuardMs = 180000;

// Processes events until `condition` holds; false if the guard ran out first.
bool WaitUntil(const std::function<bool()>& condition);

// Dialogs that give the answers queued by the test and remember what they were asked.
class ScriptedDialogs final : public SelectionDialogs {
 public:
  // nullopt is a cancelled dialog. An empty queue counts as a failure of the test.
  std::deque<std::optional<QString>> file_answers;
  std::deque<std::optional<QString>> folder_answers;
  // The next opening of either dialog fails with this message instead of showing.
  std::optional<std::string> fail_next;

  std::vector<OpenFileRequest> file_requests;
  std::vector<QString> folder_prompts;
  std::vector<QWidget*> owners;

  std::optional<QString> ChooseProjectFile(QWidget* owner, const OpenFileRequest& request) override;
  std::optional<QString> ChooseOutputFolder(QWidget* owner, const QString& prompt) override;

 private:
  // Either dialog's opening: the owner noted, then the failure asked for or the next answer.
  std::optional<QString> Answer(QWidget* owner, std::deque<std::optional<QString>>& answers,
                                const std::string& dialog);
};

// A window over scripted dialogs.
struct WindowUnderTest {
  WindowUnderTest();
  ScriptedDialogs* dialogs;  // owned by the window
  std::unique_ptr<TForm1> window;
  TForm1* operator->() const { return window.get(); }
};

// One line of the log as the view holds it.
struct LogLine {
  QString text;
  bool bold;
  bool operator==(const LogLine& other) const = default;
};
// Every line of the log, in order, with its style.
std::vector<LogLine> ReadLog(const LogView& log);
QString ToString(const std::vector<LogLine>& lines);  // for failure messages

// A message box as the user saw it.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool modal;
  QWidget* parent;
};

// Watches for message boxes while it lives; records each one and closes it with its OK
// button. A box runs its own event loop, inside whatever the UI thread was doing, so what a
// test wants to check while a box is open it does in `while_open`, which is called on each
// of the `keep_open_polls` polls (5 ms apart) that the box is left open for.
class BoxWatcher : public QObject {
 public:
  BoxWatcher();
  std::vector<SeenBox> seen;
  int keep_open_polls = 0;
  std::function<void()> while_open;

 private:
  void Poll();
  QTimer timer_;
  QMessageBox* open_box_ = nullptr;
  int polls_open_ = 0;
};

// A project file written into `folder`.
std::string WriteProject(const fixture::TempDir& folder, const std::string& name,
                         const fixture::Project& project);

// Drives the window to the state Ready with the scripted dialogs: open `project`, choose
// `output_folder`. Returns false when the window did not get there.
bool MakeReady(WindowUnderTest& form, const std::string& project, const std::string& output_folder);

// Clicks BExtract and waits until its run has ended.
bool RunAndWait(WindowUnderTest& form);

QString Q(const std::string& utf8);

}  // namespace korvane::gui_test
