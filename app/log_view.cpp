#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvane {

namespace {

// The screen's refresh interval, within sensible bounds; 16 ms where no screen says.
int FrameIntervalMs() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen != nullptr ? screen->refreshRate() : 0.0;
  if (!(rate > 0)) return 16;
  return std::clamp(int(std::lround(1000.0 / rate)), 4, 50);
}

bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The texts of a read-only text box's context menu, in the translations Qt ships.
QString MenuText(const char* text, QKeySequence::StandardKey key) {
  return QCoreApplication::translate("QWidgetTextControl", text) + QLatin1Char('\t') +
         QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->setSingleStep(1);
  frame_.setSingleShot(true);
  frame_.setInterval(FrameIntervalMs());
  connect(&frame_, &QTimer::timeout, this, &LogView::TakeInChanges);
  UpdateMetrics();
}

LogView::~LogView() = default;

// ----- The lines --------------------------------------------------------------------------

void LogView::AppendLine(std::string_view text, bool bold) {
  if (pieces_.empty() || text.size() > piece_size_ - piece_used_) {
    // A new piece; a line longer than a piece gets one of its own size.
    piece_size_ = std::max(kPieceBytes, text.size());
    pieces_.push_back(std::make_unique_for_overwrite<char[]>(piece_size_));
    piece_used_ = 0;
  }
  char* at = pieces_.back().get() + piece_used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  piece_used_ += text.size();
  lines_.push_back({at, std::uint32_t(text.size()), bold});
  added_ = true;
  if (!frame_.isActive()) frame_.start();
  emit LineAdded(LineCount() - 1);
}

void LogView::Clear() {
  lines_.clear();
  lines_.shrink_to_fit();
  pieces_.clear();
  pieces_.shrink_to_fit();
  piece_used_ = piece_size_ = 0;
  anchor_ = caret_ = {};
  selecting_ = false;
  cleared_ = true;
  added_ = false;
  if (!frame_.isActive()) frame_.start();
}

QString LogView::LineText(int line) const {
  const Line& entry = lines_[std::size_t(line)];
  return QString::fromUtf8(entry.text, qsizetype(entry.length));
}

QString LogView::toPlainText() const {
  QString text;
  for (int line = 0; line < LineCount(); ++line) text += LineText(line) + QLatin1Char('\n');
  return text;
}

void LogView::TakeInChanges() {
  if (!added_ && !cleared_) return;
  const bool added = added_;
  added_ = cleared_ = false;
  UpdateScrollRange();
  // The view follows the newest line.
  if (added) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

// ----- Geometry ---------------------------------------------------------------------------

void LogView::UpdateMetrics() {
  bold_font_ = font();
  bold_font_.setBold(true);
  const QFontMetrics plain(font());
  const QFontMetrics bold(bold_font_);
  row_height_ = std::max({plain.height(), bold.height(), 1});
  ascent_ = std::max(plain.ascent(), bold.ascent());
  UpdateScrollRange();
  viewport()->update();
}

int LogView::VisibleRows() const {
  return std::max(1, (viewport()->height() - 2 * kMargin) / row_height_);
}

int LogView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void LogView::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int rows = VisibleRows();
  bar->setPageStep(rows);
  bar->setRange(0, std::max(0, LineCount() - rows));
}

QRect LogView::LineRect(int line) const {
  const int row = line - FirstVisibleLine();
  if (line < 0 || line >= LineCount() || row < 0) return {};
  const int top = kMargin + row * row_height_;
  if (top >= viewport()->height()) return {};
  return QRect(0, top, viewport()->width(), row_height_);
}

int LogView::ColumnX(const QString& text, bool bold, int column) const {
  const QFontMetrics metrics(bold ? bold_font_ : font());
  return kMargin + metrics.horizontalAdvance(text, column);
}

// The column whose left edge is nearest to `x`: the first column whose edge lies beyond x
// minus half of the character before it.
int LogView::ColumnAt(const QString& text, bool bold, int x) const {
  int low = 0, high = int(text.size());
  while (low < high) {
    const int middle = (low + high) / 2;
    const int left = ColumnX(text, bold, middle);
    const int right = ColumnX(text, bold, middle + 1);
    if (x < (left + right + 1) / 2) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  // Never between the two halves of a surrogate pair.
  if (low > 0 && low < text.size() && text[low].isLowSurrogate()) --low;
  return low;
}

LogView::Place LogView::PlaceAt(QPoint point) const {
  const int y = point.y() - kMargin;
  const int row = y < 0 ? -1 - (-y - 1) / row_height_ : y / row_height_;
  const int line = FirstVisibleLine() + row;
  if (line < 0 || LineCount() == 0) return {0, 0};
  if (line >= LineCount()) return {LineCount(), 0};
  return {line, ColumnAt(LineText(line), LineIsBold(line), point.x())};
}

// ----- Painting ---------------------------------------------------------------------------

void LogView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  const QRect dirty = event->rect();
  const Place start = std::min(anchor_, caret_);
  const Place end = std::max(anchor_, caret_);
  const int first = FirstVisibleLine();
  const int space = QFontMetrics(font()).horizontalAdvance(QLatin1Char(' '));
  for (int line = first; line < LineCount(); ++line) {
    const int top = kMargin + (line - first) * row_height_;
    if (top >= viewport()->height() || top > dirty.bottom()) break;
    if (top + row_height_ <= dirty.top()) continue;
    const bool bold = LineIsBold(line);
    const QString text = LineText(line);
    const int baseline = top + ascent_;
    painter.setFont(bold ? bold_font_ : font());
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(kMargin, baseline, text);
    if (start == end || line < start.line || line > end.line) continue;
    // The selected part of this line, and the line break after it when selected too.
    const int from = line == start.line ? start.column : 0;
    const int to = line == end.line ? end.column : int(text.size());
    const bool with_break = line < end.line;
    const int left = ColumnX(text, bold, from);
    const int right = ColumnX(text, bold, to) + (with_break ? space : 0);
    if (right <= left) continue;
    const QRect selected(left, top, right - left, row_height_);
    painter.fillRect(selected, colours.brush(QPalette::Highlight));
    painter.save();
    painter.setClipRect(selected);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(kMargin, baseline, text);
    painter.restore();
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
}

void LogView::scrollContentsBy(int, int) { viewport()->update(); }

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// ----- Selection and copying --------------------------------------------------------------

QString LogView::SelectedText() const {
  const Place start = std::min(anchor_, caret_);
  const Place end = std::max(anchor_, caret_);
  QString text;
  for (int line = start.line; line <= end.line && line < LineCount(); ++line) {
    const QString whole = LineText(line);
    const int from = line == start.line ? start.column : 0;
    const int to = line == end.line ? end.column : int(whole.size());
    text += whole.mid(from, to - from);
    if (line < end.line) text += QLatin1Char('\n');
  }
  return text;
}

void LogView::SelectAll() {
  anchor_ = {0, 0};
  caret_ = {LineCount(), 0};
  viewport()->update();
}

void LogView::Copy() const { CopyTo(QClipboard::Clipboard); }

void LogView::CopyTo(int mode) const {
  const auto clipboard_mode = QClipboard::Mode(mode);
  if (!HasSelection()) return;
  if (clipboard_mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection()) {
    return;
  }
  QGuiApplication::clipboard()->setText(SelectedText(), clipboard_mode);
}

void LogView::SetCaret(Place place, bool keep_anchor) {
  caret_ = place;
  if (!keep_anchor) anchor_ = place;
  viewport()->update();
}

void LogView::SelectWordAt(Place place) {
  if (place.line >= LineCount()) return SetCaret(place, false);
  const QString text = LineText(place.line);
  int from = place.column, to = place.column;
  if (to < text.size() && IsWordCharacter(text[to])) {
    while (from > 0 && IsWordCharacter(text[from - 1])) --from;
    while (to < text.size() && IsWordCharacter(text[to])) ++to;
  } else if (to < text.size()) {
    ++to;
  }
  anchor_ = {place.line, from};
  caret_ = {place.line, to};
  viewport()->update();
}

void LogView::SelectLine(int line) {
  if (line >= LineCount()) return;
  anchor_ = {line, 0};
  caret_ = {line + 1, 0};
  viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    Copy();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::MoveToStartOfDocument) {
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
  } else if (event == QKeySequence::MoveToEndOfDocument) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else {
    // Arrows and page keys scroll; everything else is not for a read-only log.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const Place place = PlaceAt(point);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (last_double_click_time_ >= 0 &&
      now - last_double_click_time_ < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      (point - last_double_click_).manhattanLength() < QApplication::startDragDistance()) {
    SelectLine(place.line);
    last_double_click_time_ = -1;
    selecting_ = false;
    event->accept();
    return;
  }
  SetCaret(place, event->modifiers().testFlag(Qt::ShiftModifier));
  selecting_ = true;
  event->accept();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint point = event->position().toPoint();
  // Dragging past the top or the bottom scrolls the log a line at a time.
  QScrollBar* bar = verticalScrollBar();
  if (point.y() < 0) bar->setValue(bar->value() - 1);
  if (point.y() >= viewport()->height()) bar->setValue(bar->value() + 1);
  SetCaret(PlaceAt(point), true);
  event->accept();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    selecting_ = false;
    CopyTo(QClipboard::Selection);
  }
  event->accept();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  last_double_click_ = event->position().toPoint();
  last_double_click_time_ = QDateTime::currentMSecsSinceEpoch();
  SelectWordAt(PlaceAt(last_double_click_));
  selecting_ = false;
  CopyTo(QClipboard::Selection);
  event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(MenuText("&Copy", QKeySequence::Copy), this, &LogView::Copy);
  copy->setEnabled(HasSelection());
  menu.addSeparator();
  QAction* all = menu.addAction(MenuText("Select All", QKeySequence::SelectAll), this,
                                &LogView::SelectAll);
  all->setEnabled(LineCount() > 0);
  menu.exec(event->globalPos());
}

}  // namespace korvane
