#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

class QMenu;

namespace korvane {

// The run's log: a read-only view over a list of lines, each a text and whether it is a
// heading (bold). A run adds one line per item, a hundred thousand and more, so a line is
// kept as its UTF-8 bytes in a large shared piece of storage plus a 16-byte entry, and only
// the rows in view are laid out and painted. Adding a line costs the same however long the
// log is: the bytes go at the end of the current piece (a new piece when it is full) and
// the entry at the end of a deque, neither of which ever moves what it holds.
//
// It looks and behaves as a read-only text box without wrapping: fixed-pitch font, bold
// headings, a vertical scroll bar only, a text that follows the newest line. Text is
// selected with the mouse (drag, shift-click, double click for a word, triple click for a
// line) or as a whole with Ctrl+A, and copied with Ctrl+C, Ctrl+Insert or the context
// menu; a mouse selection also becomes the primary selection where the system has one.
//
// The scroll range and the picture follow added lines at the screen's pace: every added
// line is in the list at once, but the view looks at what changed at most once per frame.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // `text` is UTF-8 without line breaks.
  void AppendLine(std::string_view text, bool bold);
  void Clear();

  int LineCount() const { return int(lines_.size()); }
  QString LineText(int line) const;
  bool LineIsBold(int line) const { return lines_[std::size_t(line)].bold; }
  // Every line followed by a line break, as the log reads when copied whole.
  QString toPlainText() const;

  // A place in the text: before the character `column` (UTF-16 units) of `line`. The place
  // after the last line's break is {LineCount(), 0}.
  struct Place {
    int line = 0;
    int column = 0;
    auto operator<=>(const Place&) const = default;
  };
  bool HasSelection() const { return anchor_ != caret_; }
  QString SelectedText() const;
  void SelectAll();
  // Puts the selection on the clipboard; nothing when nothing is selected.
  void Copy() const;

  // Where `line` is painted, in viewport coordinates; an empty rectangle when it is out of
  // view. The place under a viewport point, the nearest one for a point outside the text.
  QRect LineRect(int line) const;
  Place PlaceAt(QPoint viewport_point) const;

  // The first line in view.
  int FirstVisibleLine() const;

 signals:
  // A line was added (numbered from 0), emitted as it is added.
  void LineAdded(int line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // 16 bytes per line: where its UTF-8 text is, its length, and its style.
  struct Line {
    const char* text;
    std::uint32_t length;
    bool bold;
  };
  static_assert(sizeof(Line) <= 16);

  // Takes in what was added or cleared since the last frame: the scroll range, following
  // the newest line, and a repaint when the rows in view changed.
  void TakeInChanges();
  void UpdateScrollRange();
  int VisibleRows() const;  // rows wholly in view
  void UpdateMetrics();
  // The x coordinate in the viewport of `column` of `line` (its text and font given).
  int ColumnX(const QString& text, bool bold, int column) const;
  int ColumnAt(const QString& text, bool bold, int x) const;
  void SetCaret(Place place, bool keep_anchor);
  void SelectWordAt(Place place);
  void SelectLine(int line);
  void CopyTo(int mode) const;

  // The lines' bytes, in pieces of at least kPieceBytes; a piece is never moved or resized.
  static constexpr std::size_t kPieceBytes = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> pieces_;
  std::size_t piece_used_ = 0;
  std::size_t piece_size_ = 0;
  std::deque<Line> lines_;

  // Changes not yet taken in by the view.
  bool added_ = false;
  bool cleared_ = false;
  QTimer frame_;

  QFont bold_font_;
  int row_height_ = 1;
  int ascent_ = 0;
  static constexpr int kMargin = 4;  // around the text, as a text document has

  Place anchor_;
  Place caret_;
  bool selecting_ = false;
  // A click soon after a double click at the same place selects the line.
  QPoint last_double_click_;
  qint64 last_double_click_time_ = -1;
};

}  // namespace korvane
