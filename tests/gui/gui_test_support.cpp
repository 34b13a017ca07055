/*
 * Drives a window under test through queued dialog answers, button clicks and event loops. A test
 * queues paths in the scripted dialogs, whose shared opening step records the owner and then
 * throws or hands out the front answer. The helpers that click through the window read its
 * progress from its buttons and its running state, and wait by polling inside a live event loop. A
 * timer-driven watcher handles modal message boxes from within their own loops.
 */
#include "gui_test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <utility>

#include "program_resources.h"

namespace korvane::gui_test {

void WindowTestCase::initTestCase() {
  InstallWindowFonts();
  qApp->setQuitOnLastWindowClosed(false);
}

// An event loop that runs until the condition holds. QTest::qWaitFor sleeps between rounds
// of events, which would hold every blocking call of a worker up by that much.
bool WaitUntil(const std::function<bool()>& condition) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(1);
  guard.start(kHangGuardMs);
  loop.exec();
  // Asked once more because the loop also ends when the guard fires; a condition that came true at
  // the last moment still counts as met.
  return condition();
}

std::optional<QString> ScriptedDialogs::ChooseProjectFile(QWidget* owner,
                                                          const OpenFileRequest& request) {
  file_requests.push_back(request);
  return Answer(owner, file_answers, "the open dialog");
}

std::optional<QString> ScriptedDialogs::ChooseOutputFolder(QWidget* owner, const QString& prompt) {
  folder_prompts.push_back(prompt);
  return Answer(owner, folder_answers, "the folder dialog");
}

std::optional<QString> ScriptedDialogs::Answer(QWidget* owner,
                                               std::deque<std::optional<QString>>& answers,
                                               const std::string& dialog) {
  owners.push_back(owner);
  if (fail_next) {
    const std::string message = *fail_next;
    // Cleared before the throw, so one opening fails and the next takes the queued answer, which
    // this one leaves in place.
    fail_next.reset();
    throw std::runtime_error(message);
  }
  if (answers.empty()) throw std::logic_error("the test queued no answer for " + dialog);
  auto answer = answers.front();
  answers.pop_front();
  return answer;
}

WindowUnderTest::WindowUnderTest() {
  auto scripted = std::make_unique<ScriptedDialogs>();
  // Taken before the move below, which leaves `scripted` empty.
  dialogs = scripted.get();
  window = std::make_unique<TForm1>(std::move(scripted));
}

std::vector<LogLine> ReadLog(const LogView& log) {
  std::vector<LogLine> lines;
  for (int line = 0; line < log.LineCount(); ++line) {
    lines.push_back({log.LineText(line), log.LineIsBold(line)});
  }
  return lines;
}

QString ToString(const std::vector<LogLine>& lines) {
  QString text;
  for (const auto& line : lines) {
    text += (line.bold ? QStringLiteral("bold:") : QStringLiteral("plain:")) + line.text +
            QLatin1Char('\n');
  }
  return text;
}

BoxWatcher::BoxWatcher() {
  connect(&timer_, &QTimer::timeout, this, &BoxWatcher::Poll);
  timer_.start(5);
}

void BoxWatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  if (box != open_box_) {
    open_box_ = box;
    polls_open_ = 0;
    seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->isModal(), box->parentWidget()});
  }
  // With `keep_open_polls` at 2, the first two polls call `while_open` and the third clicks OK; at
  // 0 the first poll closes the box.
  if (polls_open_++ < keep_open_polls) {
    if (while_open) while_open();
    return;
  }
  // Forgotten before the click, so that a later box at the same address is recorded as a new one.
  open_box_ = nullptr;
  box->button(QMessageBox::Ok)->click();
}

std::string WriteProject(const fixture::TempDir& folder, const std::string& name,
                         const fixture::Project& project) {
  const std::string path = folder / name;
  fixture::WriteFile(path, fixture::Serialize(project));
  return path;
}

bool MakeReady(WindowUnderTest& form, const std::string& project, const std::string& output_folder) {
  form.dialogs->file_answers.push_back(Q(project));
  form.dialogs->folder_answers.push_back(Q(output_folder));
  form->BOpen->click();
  // On this early return the folder answer stays queued, so a form that failed here should not be
  // reused.
  if (!form->BSelect->isEnabled()) return false;
  form->BSelect->click();
  return form->BExtract->isEnabled();
}

bool RunAndWait(WindowUnderTest& form) {
  if (!form->BExtract->isEnabled()) return false;
  form->BExtract->click();
  return WaitUntil([&] { return !form->IsRunning(); });
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace korvane::gui_test
