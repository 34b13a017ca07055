#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "ui_main_window.h"
#include "common/window_operations.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;

namespace korvane {

class OpenDialog;
class RunConnection;
class SelectionDialogs;

// The program's one window. Its controls (EFPath, EDPath, BOpen, BSelect, PBar, BExtract,
// Log, Logwin) come from main_window.ui. It carries out the window operations of a run on
// its own (UI) thread; a worker reaches them through BlockingWindowOperations.
class TForm1 : public QWidget, public Ui::TForm1, public WindowOperations {
  Q_OBJECT

  // Declared first: FDialog is made over it.
  std::unique_ptr<SelectionDialogs> dialogs_;

 public:
  explicit TForm1(std::unique_ptr<SelectionDialogs> dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The open-file dialog of the open flow.
  const std::unique_ptr<OpenDialog> FDialog;

  // Click handlers, bound to the buttons' clicks.
  void BOpenClick(QObject* Sender);
  void BSelectClick(QObject* Sender);
  void BExtractClick(QObject* Sender);

  // The open flow from the point where a file has been chosen, as for a file dropped onto
  // the window or named on the command line: the path goes into EFPath, the file's existence
  // and header are tested, and an accepted file enables BSelect. `native_path` is the file
  // system's bytes, kept as they are for the run; EFPath shows them as text (a byte that is
  // not UTF-8 as the replacement character), for display only.
  void OpenProject(const std::string& native_path);

  // The file that a drop of `mime` would open, as the file system's bytes, or nothing when
  // the drop is refused: a drop must carry exactly one local file, and BOpen must be
  // enabled (no run going on).
  std::optional<std::string> DroppedProject(const QMimeData* mime) const;

  // Whether a worker is still running.
  bool IsRunning() const { return !runs_.empty(); }

  // For the end of the program, after the message loop: lets every run still going wind
  // up without the window, processing events until its worker has ended.
  void LetRunsEnd();

  // Window operations, on the UI thread.
  std::string ProjectPath() override;
  std::string OutputFolderPath() override;
  void SetStatus(const std::string& text) override;
  void ClearLog() override;
  void SetLogStyle(LogStyle style) override;
  void AddLogLine(const std::string& text) override;
  void Enable(Control control) override;
  void Disable(Control control) override;
  void SetProgressMinimum(std::int32_t value) override;
  void SetProgressMaximum(std::int32_t value) override;
  void SetProgressPosition(std::int32_t value) override;
  std::int32_t ProgressMaximum() override;
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override;
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override;

 signals:
  // A worker has ended: it issues no more window operations.
  void RunEnded();
  // The window has closed for good; the program ends with it. A close during a run comes
  // here only once the run has ended.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ApplyFontsAndColours();
  void CentreOnDesktop();
  void OnRunEnded(const std::shared_ptr<RunConnection>& connection, std::exception_ptr escaped);
  QWidget* ControlWidget(Control control) const;

  // The runs whose workers have not ended yet: normally none or one. A worker gives the
  // buttons back just before it ends, so a new run may start before the last one's end
  // has reached the window.
  std::vector<std::shared_ptr<RunConnection>> runs_;
  bool close_when_runs_end_ = false;

  // The paths that EFPath and EDPath show, as the file system's bytes: what a run reads.
  // The texts cannot carry every path (a carriage return becomes a line break in a text
  // box, and bytes that are not UTF-8 have no text at all).
  std::string project_path_;
  std::string output_folder_path_;

  // The style of the lines added next.
  bool log_bold_ = false;

  // During a run the progress bar is painted on this timer's beat, at the screen's pace,
  // and only when its range or position changed since the last picture. The worker waits
  // for each window operation, so left alone the bar would repaint itself after every
  // position: thousands of paints a second that no one can see. Every position is still
  // set on the bar as the run sets it; only its picture trails behind by at most one beat.
  // The log paces itself in the same way (LogView).
  QTimer* progress_paint_beat_;
  struct ProgressShown {
    int minimum, maximum, value;
    bool operator==(const ProgressShown&) const = default;
  } progress_shown_{};
  void PauseProgressPainting();
  void ResumeProgressPainting();
  void PaintProgressIfChanged();
};

}  // namespace korvane
