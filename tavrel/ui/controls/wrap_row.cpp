/*
 * Lays items out in runs that wrap to the width given. doLayout first splits the visible items
 * into runs by width, then places each run as a whole by the run alignment, mirrored for
 * right-to-left, with runs stacked downward. One pass serves both measuring (heightForWidth, apply
 * false) and placing (setGeometry, apply true), so the height reported for a width is the height
 * the placed items take. The layout owns its items and deletes them when it is destroyed.
 */
#include "tavrel/ui/controls/wrap_row.h"

#include <QStyle>
#include <QWidget>

namespace tavrel {

// Margins start at zero, overriding any margins the style would give, so only the spacing and the
// run spacing part the items.
WrapRow::WrapRow(QWidget* parent, int spacing, int runSpacing) : QLayout(parent), _runSpacing(runSpacing) {
  setSpacing(spacing);
  setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop.
WrapRow::~WrapRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapRow::setRunSpacing(int spacing) {
  _runSpacing = spacing;
  // invalidate makes the layout measure and place again with the new value.
  invalidate();
}

void WrapRow::setRunAlignment(Qt::Alignment alignment) {
  _runAlignment = alignment;
  invalidate();
}

void WrapRow::addItem(QLayoutItem* item) { _items.append(item); }
int WrapRow::count() const { return static_cast<int>(_items.size()); }
// QList::value gives null for an index out of range, which QLayout expects of itemAt.
QLayoutItem* WrapRow::itemAt(int index) const { return _items.value(index); }

QLayoutItem* WrapRow::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

// The row never asks for more room: it takes the width it is given and tells its height through
// heightForWidth.
Qt::Orientations WrapRow::expandingDirections() const { return {}; }
bool WrapRow::hasHeightForWidth() const { return true; }

// A measuring pass: nothing is moved, and the zero height of the rect plays no part.
int WrapRow::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// Each item can end up on a run of its own, so the widest and the tallest minimums are all the row
// needs.
QSize WrapRow::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapRow::sizeHint() const {
  // One run holding everything: the width this row would like.
  int width = 0, height = 0, visible = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The gap goes before every item but the first; three visible items 40 wide with spacing 8
    // give 40 + 48 + 48 = 136.
    width += hint.width() + (visible++ ? spacing() : 0);
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrapRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

int WrapRow::doLayout(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  // A negative spacing counts as no gap.
  const int gap = std::max(0, spacing());
  // A layout with no parent widget lays out left to right.
  const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  // Left means leading here (as everywhere in Qt without AlignAbsolute).
  const Qt::Alignment horizontal = _runAlignment & Qt::AlignHorizontal_Mask;

  // Split into runs first, so each run can be aligned as a whole.
  struct Run {
    QList<QLayoutItem*> items;
    int width = 0;
    int height = 0;
  };
  QList<Run> runs;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    // Each item takes its hint, kept within its minimum and maximum sizes.
    const QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
    // A new run starts when the item would overflow, but a run is never left empty, so an item
    // wider than the area gets a run to itself; with an area 100 wide, a run 60 wide, gap 8 and an
    // item 40 wide, 108 > 100 starts a new run.
    if (runs.isEmpty() || (runs.last().width + gap + hint.width() > area.width() && !runs.last().items.isEmpty())) {
      runs.append(Run{});
    }
    Run& run = runs.last();
    run.width += (run.items.isEmpty() ? 0 : gap) + hint.width();
    run.height = std::max(run.height, hint.height());
    run.items.append(item);
  }

  int y = area.y();
  for (const Run& run : runs) {
    // Positions in reading order from the leading edge; visualRect mirrors them for RTL.
    int lead = 0;
    if (horizontal & Qt::AlignHCenter) {
      // Centred: an area 100 wide and a run 60 wide give lead 20; odd leftovers round down.
      lead = (area.width() - run.width) / 2;
    } else if (horizontal & (Qt::AlignRight | Qt::AlignTrailing)) {
      // This lead is negative when a lone item is wider than the area.
      lead = area.width() - run.width;
    }
    int offset = 0;
    for (QLayoutItem* item : run.items) {
      const QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
      // Items shorter than their run are centred vertically in it.
      const QRect logical(area.x() + lead + offset, y + (run.height - hint.height()) / 2, hint.width(), hint.height());
      // visualRect mirrors the rect within the area when the direction is right to left.
      if (apply) item->setGeometry(QStyle::visualRect(direction, area, logical));
      offset += hint.width() + gap;
    }
    y += run.height + _runSpacing;
  }
  // No run spacing after the last run.
  if (!runs.isEmpty()) y -= _runSpacing;
  // The height counts from the rect's top, so the top margin is included; two runs 30 and 20 high
  // with run spacing 10 and no margins give 60.
  return y - rect.y() + m.bottom();
}

}  // namespace tavrel
