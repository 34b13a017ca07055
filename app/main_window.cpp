#include "main_window.h"

#include "accepted_versions.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "accessibility.h"
#include "application_error.h"
#include "extractor.h"
#include "file_system.h"
#include "reading/header_check.h"
#include "open_dialog.h"
#include "run_connection.h"
#include "selection_dialogs.h"
#include "common/texts.h"
#include "window_texts.h"

namespace korvane {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A path box shows the beginning of a path too long for it; the caret reaches the rest.
void SetPathText(QPlainTextEdit& box, const QString& path) {
  box.setPlainText(path);
  box.moveCursor(QTextCursor::Start);
}

}  // namespace

TForm1::TForm1(std::unique_ptr<SelectionDialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(std::move(dialogs)),
      FDialog(std::make_unique<OpenDialog>(*dialogs_)) {
  setupUi(this);
  // The caption carries the version, so it is set here rather than in the form description.
  setWindowTitle(QString::fromUtf8(texts::kCaption));
  // A fixed frame with a system menu and a close box only, above ordinary windows.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(338, 372);
  project_path_ = NativePath(EFPath->toPlainText());
  output_folder_path_ = NativePath(EDPath->toPlainText());
  ApplyFontsAndColours();
  NameWindowControls(*this);
  CentreOnDesktop();

  connect(BOpen, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { BOpenClick(BOpen); }); });
  connect(BSelect, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { BSelectClick(BSelect); }); });
  connect(BExtract, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { BExtractClick(BExtract); }); });

  progress_paint_beat_ = new QTimer(this);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double refresh_rate = screen != nullptr ? screen->refreshRate() : 0.0;
  progress_paint_beat_->setInterval(
      refresh_rate > 0 ? std::clamp(int(std::lround(1000.0 / refresh_rate)), 4, 50) : 16);
  connect(progress_paint_beat_, &QTimer::timeout, this, &TForm1::PaintProgressIfChanged);
}

void TForm1::PauseProgressPainting() {
  progress_shown_ = {PBar->minimum(), PBar->maximum(), PBar->value()};
  PBar->setUpdatesEnabled(false);
  progress_paint_beat_->start();
}

void TForm1::PaintProgressIfChanged() {
  const ProgressShown now{PBar->minimum(), PBar->maximum(), PBar->value()};
  if (now == progress_shown_) return;
  progress_shown_ = now;
  PBar->setUpdatesEnabled(true);
  PBar->repaint();
  PBar->setUpdatesEnabled(false);
}

void TForm1::ResumeProgressPainting() {
  progress_paint_beat_->stop();
  PBar->setUpdatesEnabled(true);
}

TForm1::~TForm1() = default;

void TForm1::ApplyFontsAndColours() {
  // Sizes in pixels, as the window is laid out in pixels: Tahoma 11 px for the window and
  // every control without a font of its own, the log's fixed-pitch font at 13 px.
  QFont window_font = font();
  window_font.setPixelSize(11);
  setFont(window_font);
  for (QPlainTextEdit* box : {EFPath, EDPath}) {
    QFont box_font = box->font();
    box_font.setPixelSize(11);
    box->setFont(box_font);
    // The path boxes' text is in the 3-D dark shadow colour of the palette.
    QPalette palette = box->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::Text, palette.color(group, QPalette::Shadow));
    }
    box->setPalette(palette);
    // Room for one 11-pixel line inside a box 21 pixels high.
    box->document()->setDocumentMargin(2);
  }
  QFont log_font = Logwin->font();
  log_font.setPixelSize(13);
  log_font.setFixedPitch(true);
  log_font.setStyleHint(QFont::TypeWriter);
  Logwin->setFont(log_font);
}

namespace {
AcceptedVersions accepted_versions = AcceptedVersions::Gm6Only;
bool everything = false;
}  // namespace

AcceptedVersions WindowAcceptedVersions() { return accepted_versions; }
void SetWindowAcceptedVersions(AcceptedVersions accepted) { accepted_versions = accepted; }
bool WindowEverything() { return everything; }
void SetWindowEverything(bool value) { everything = value; }

void TForm1::CentreOnDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect desktop = screen->virtualGeometry();
  move(desktop.center() - rect().center());
}

// ----- Click handlers -------------------------------------------------------------------

void TForm1::BOpenClick(QObject*) {
  FDialog->SetTitle(QString::fromUtf8(texts::kOpenDialogTitle));
  FDialog->SetFilter(QString::fromStdString(texts::OpenDialogFilter(WindowAcceptedVersions())));
  if (!FDialog->Execute(this)) return;
  OpenProject(NativePath(FDialog->FileName()));
}

void TForm1::OpenProject(const std::string& native) {
  const QString shown = DisplayPath(native);
  // The open dialog offers this file at its next opening, however it was chosen.
  FDialog->SetFileName(shown);
  // EFPath shows the chosen path whatever the tests below find.
  SetPathText(*EFPath, shown);
  project_path_ = native;
  if (!IsExistingFile(native)) return;
  if (CheckProjectHeader(*this, native, WindowAcceptedVersions()) != HeaderCheck::Valid) return;
  SetStatus(texts::kProjectAccepted);
  BSelect->setEnabled(true);
}

void TForm1::BSelectClick(QObject*) {
  const std::optional<QString> folder =
      dialogs_->ChooseOutputFolder(this, QString::fromUtf8(texts::kFolderPrompt));
  if (!folder) return;
  SetPathText(*EDPath, *folder);
  output_folder_path_ = NativePath(*folder);
  BExtract->setEnabled(true);
  SetStatus(texts::kFolderChosen);
}

void TForm1::BExtractClick(QObject*) {
  BOpen->setEnabled(false);
  BSelect->setEnabled(false);
  BExtract->setEnabled(false);
  // The worker owns itself; the window keeps only the connection, to let go of the run if
  // it is closed. Should the thread not start, the error goes to the application's error
  // box and the buttons stay disabled.
  auto connection = std::make_shared<RunConnection>();
  runs_.push_back(connection);
  PauseProgressPainting();
  try {
    Extractor::Start(*this, *this, connection, [this, connection](std::exception_ptr escaped) {
      OnRunEnded(connection, escaped);
    });
  } catch (...) {
    runs_.pop_back();
    if (runs_.empty()) ResumeProgressPainting();
    throw;
  }
}

void TForm1::OnRunEnded(const std::shared_ptr<RunConnection>& connection,
                        std::exception_ptr escaped) {
  runs_.erase(std::remove(runs_.begin(), runs_.end(), connection), runs_.end());
  if (runs_.empty()) ResumeProgressPainting();
  if (escaped && !connection->IsDetached()) {
    // A window operation failed on the UI thread and the run body let it through.
    ShowApplicationError(this, ErrorMessage(escaped));
  }
  emit RunEnded();
  if (runs_.empty() && close_when_runs_end_) close();
}

// ----- Closing ------------------------------------------------------------------------

// Closing during a run. The worker may at this very moment wait for a window operation that
// it has handed to this thread, so this thread must not wait for the worker, and the window
// must outlive every call the worker can still make. So the close is refused for now: the
// window hides, and every run is detached, after which each window operation that its
// worker issues fails on the worker with WindowGone without touching the window. The walk
// stops at its next window operation (each file is complete by then: the log line follows
// the write), closes the project file as it unwinds, and the worker ends. When the last
// worker's end reaches the window, the window closes for real and the program ends
// (start-up ends the message loop on Closed, since Qt does not count a hidden window's
// close as the last).
void TForm1::closeEvent(QCloseEvent* event) {
  if (runs_.empty()) {
    QWidget::closeEvent(event);
    close_when_runs_end_ = false;
    emit Closed();
    return;
  }
  for (const auto& connection : runs_) connection->Detach();
  close_when_runs_end_ = true;
  hide();
  event->ignore();
}

void TForm1::LetRunsEnd() {
  if (runs_.empty()) return;
  for (const auto& connection : runs_) connection->Detach();
  QEventLoop loop;
  connect(this, &TForm1::RunEnded, &loop, [this, &loop] {
    if (runs_.empty()) loop.quit();
  });
  loop.exec();
}

// ----- Dropping a file ----------------------------------------------------------------

std::optional<std::string> TForm1::DroppedProject(const QMimeData* mime) const {
  if (!BOpen->isEnabled() || mime == nullptr || !mime->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
  // The file's bytes come from the list of addresses as the drag carried it: a file: address
  // percent-encodes every byte of the path, which QUrl's text would not give back when they
  // are not UTF-8.
  std::string path = LocalPathOfFileUrl(mime->data(QStringLiteral("text/uri-list")));
  if (path.empty()) path = NativePath(urls.first().toLocalFile());
  // The open dialog chooses files only; a folder is refused here as it is there.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
  return path;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedProject(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedProject(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<std::string> path = DroppedProject(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // As if the file had been chosen in the open dialog, which then offers it next time.
  RunGuarded(this, [&] { OpenProject(*path); });
}

// ----- Window operations --------------------------------------------------------------

std::string TForm1::ProjectPath() { return project_path_; }

std::string TForm1::OutputFolderPath() { return output_folder_path_; }

void TForm1::SetStatus(const std::string& text) { Log->setText(FromUtf8(text)); }

void TForm1::ClearLog() { Logwin->Clear(); }

// The style holds for the lines added next.
void TForm1::SetLogStyle(LogStyle style) { log_bold_ = style == LogStyle::Bold; }

// The view follows the newest line.
void TForm1::AddLogLine(const std::string& text) { Logwin->AppendLine(text, log_bold_); }

QWidget* TForm1::ControlWidget(Control control) const {
  switch (control) {
    case Control::BOpen: return BOpen;
    case Control::BSelect: return BSelect;
    case Control::BExtract: return BExtract;
    case Control::Logwin: return Logwin;
  }
  return nullptr;
}

void TForm1::Enable(Control control) { ControlWidget(control)->setEnabled(true); }

void TForm1::Disable(Control control) { ControlWidget(control)->setEnabled(false); }

void TForm1::SetProgressMinimum(std::int32_t value) { PBar->setMinimum(value); }

void TForm1::SetProgressMaximum(std::int32_t value) { PBar->setMaximum(value); }

// Qt's bar ignores a position outside its range; the bar of the window holds it at the
// nearer end instead.
void TForm1::SetProgressPosition(std::int32_t value) {
  PBar->setValue(std::clamp(value, PBar->minimum(), PBar->maximum()));
}

std::int32_t TForm1::ProgressMaximum() { return PBar->maximum(); }

void TForm1::ShowOutputFolderBox(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, this);
  box.exec();
}

void TForm1::ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, this);
  box.exec();
}

}  // namespace korvane
