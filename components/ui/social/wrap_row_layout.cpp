/*
 * Places child widgets side by side, in the parent's reading direction, and starts a new line when
 * the next one would not fit. arrange() does the walk for both jobs: heightForWidth() runs it
 * without moving anything to learn the height, and setGeometry() runs it again to place the items,
 * so both break the lines alike. Empty items, such as hidden widgets, take neither room nor a gap.
 */
#include "components/ui/social/wrap_row_layout.h"

#include <QWidget>
#include <algorithm>

namespace quill::client {

WrapRowLayout::WrapRowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
WrapRowLayout::~WrapRowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapRowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int WrapRowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* WrapRowLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* WrapRowLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations WrapRowLayout::expandingDirections() const { return {}; }

bool WrapRowLayout::hasHeightForWidth() const { return true; }

int WrapRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapRowLayout::minimumSize() const {
  // As narrow as the widest item: the others wrap under it.
  QSize size;
  for (const QLayoutItem* item : _items) {
    if (!item->isEmpty()) size = size.expandedTo(item->sizeHint().expandedTo(item->minimumSize()));
  }
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapRowLayout::sizeHint() const {
  // All on one line when there is room for it.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The gap goes before each shown item but the first: three items of width 50 with a gap of 6
    // ask for 162.
    width += hint.width() + (shown++ > 0 ? _gap : 0);
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrapRowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapRowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool rightToLeft = parentWidget() != nullptr && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = 0;
  int y = area.top();
  int line = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // With an area of 100 and a gap of 6, an item 60 wide leaves x at 66, so a next one of 40
    // wraps and one of 30 stays. The x > 0 test keeps an item wider than the area on the line it
    // starts, with no blank line above it.
    if (x > 0 && x + hint.width() > area.width()) {
      x = 0;
      y += line + _gap;
      line = 0;
    }
    if (apply) {
      const int left = rightToLeft ? area.right() + 1 - x - hint.width() : area.left() + x;
      item->setGeometry(QRect(QPoint(left, y), hint));
    }
    x += hint.width() + _gap;
    line = std::max(line, hint.height());
  }
  const QMargins m = contentsMargins();
  // y started below the top margin, so only the bottom one is added.
  return y + line - rect.top() + m.bottom();
}

}  // namespace quill::client
