/*
 * Shows a long list while building widgets only for items in or near the view. Each item owns a
 * slot of its height plus the spacing; slots are held in _heights and summed in a binary indexed
 * tree (_tree), so item tops (prefix) and the item at a given y (find) cost O(log n). Unbuilt
 * items use an estimate that becomes the rounded average of the measured heights. relayout()
 * anchors on the item at the top of the view, builds and measures around it, sets range and scroll
 * value, drops far widgets and places the rest. _layingOut keeps scroll-bar signals from
 * re-entering it.
 */
#include "tavrel/ui/virtual_list/virtual_list.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "tavrel/ui/controls/slim_scroll_bar.h"

namespace tavrel {

VirtualList::VirtualList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // An opaque viewport can be scrolled by moving its pixels; the page colour keeps it invisible.
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Window);
  setVerticalScrollBar(new SlimScrollBar(this));
  verticalScrollBar()->setSingleStep(kScrollStep);
}

VirtualList::~VirtualList() = default;

// Old widgets are deleted before the builder is replaced. The scroll bar is reset with _layingOut
// set, so scrollContentsBy does nothing until the single relayout below. A negative count is an
// empty list.
void VirtualList::setItems(int count, Builder builder) {
  clearBuilt();
  _builder = std::move(builder);
  const auto n = static_cast<std::size_t>(std::max(0, count));
  _heights.assign(n, _estimate);
  _measured.assign(n, false);
  _measuredSum = 0;
  _measuredCount = 0;
  rebuildTree();
  updateRange();
  _layingOut = true;
  verticalScrollBar()->setValue(0);
  _layingOut = false;
  relayout();
  viewport()->update();
}

void VirtualList::setMargins(QMargins margins) {
  if (margins == _margins) return;
  _margins = margins;
  // Forces every height to be measured again even when the column width comes out the same, for
  // example when the maximum width caps it.
  _remeasure = true;
  relayout();
  viewport()->update();
}

void VirtualList::setSpacing(int spacing) {
  spacing = std::max(0, spacing);
  if (spacing == _spacing) return;
  _spacing = spacing;
  rebuildTree();
  relayout();
  viewport()->update();
}

void VirtualList::setMaxWidth(int width) {
  width = std::max(1, width);
  if (width == _maxWidth) return;
  _maxWidth = width;
  relayout();
  viewport()->update();
}

void VirtualList::setEstimatedHeight(int height) {
  _estimate = std::max(1, height);
  // Once anything is measured, the estimate is the measured average, which relayout recomputes.
  // The new value is then only kept until that happens.
  if (_measuredCount > 0) return;
  std::fill(_heights.begin(), _heights.end(), _estimate);
  rebuildTree();
  relayout();
}

QList<int> VirtualList::builtItems() const {
  QList<int> items = _built.keys();
  std::sort(items.begin(), items.end());
  return items;
}

// Example: with top margin 8, spacing 4 and heights 40 and 60, itemTop(0) = 8, itemTop(1) = 8 + 44
// = 52 and itemTop(2) = 8 + 108 = 116.
int VirtualList::itemTop(int index) const { return _margins.top() + prefix(index); }

int VirtualList::itemHeight(int index) const {
  return index >= 0 && index < count() ? _heights[static_cast<std::size_t>(index)] : 0;
}

bool VirtualList::isMeasured(int index) const {
  return index >= 0 && index < count() && _measured[static_cast<std::size_t>(index)];
}

int VirtualList::contentHeight() const {
  if (count() == 0) return _margins.top() + _margins.bottom();
  // The last slot's spacing is dropped: in that example, a bottom margin of 8 gives a content
  // height of 8 + 108 − 4 + 8 = 120.
  return _margins.top() + prefix(count()) - _spacing + _margins.bottom();
}

void VirtualList::scrollToItem(int index) {
  if (index < 0 || index >= count()) return;
  // The range clamps the value, so an item near the end may not reach the top of the view.
  verticalScrollBar()->setValue(itemTop(index));
}

// --- the slot sums ---------------------------------------------------------------------------

int VirtualList::prefix(int index) const {
  // Node i holds the sum of slots i − lowbit(i) through i − 1, so stripping the lowest bit at each
  // step adds up slots 0 through index − 1. For index 6 that is node 6 (slots 4 and 5) plus node 4
  // (slots 0 to 3). The result saturates at the largest int.
  index = std::clamp(index, 0, count());
  qint64 sum = 0;
  for (int i = index; i > 0; i -= i & -i) sum += _tree[static_cast<std::size_t>(i)];
  return static_cast<int>(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

int VirtualList::find(int y) const {
  // The largest index whose prefix is at most y, found by descending the tree.
  const int n = count();
  if (n == 0) return 0;
  int index = 0;
  qint64 remaining = std::max(0, y);
  int step = 1;
  while (step * 2 <= n) step *= 2;
  // Example with slots 44 and 64: y = 50 skips node 2 (108 > 50) and takes node 1 (44). That
  // returns index 1, the item spanning 44 to 108. A negative y gives 0.
  for (; step > 0; step /= 2) {
    const int next = index + step;
    if (next <= n && _tree[static_cast<std::size_t>(next)] <= remaining) {
      index = next;
      remaining -= _tree[static_cast<std::size_t>(next)];
    }
  }
  return std::min(index, n - 1);
}

void VirtualList::setSlot(int index, int height) {
  const auto at = static_cast<std::size_t>(index);
  // Only the height part of the slot changes; every node covering position index + 1 gets the
  // difference.
  const int delta = height - _heights[at];
  if (delta == 0) return;
  _heights[at] = height;
  for (int i = index + 1; i <= count(); i += i & -i) _tree[static_cast<std::size_t>(i)] += delta;
}

void VirtualList::rebuildTree() {
  const int n = count();
  _tree.assign(static_cast<std::size_t>(n) + 1, 0);
  // Linear build: each node is complete when its own step ends, and is then added into its parent
  // node.
  for (int i = 1; i <= n; ++i) {
    _tree[static_cast<std::size_t>(i)] += _heights[static_cast<std::size_t>(i - 1)] + _spacing;
    const int parent = i + (i & -i);
    if (parent <= n) _tree[static_cast<std::size_t>(parent)] += _tree[static_cast<std::size_t>(i)];
  }
}

// --- building and placing ------------------------------------------------------------------

int VirtualList::columnWidth() const {
  const int free = viewport()->width() - _margins.left() - _margins.right();
  return std::max(1, std::min(free, _maxWidth));
}

int VirtualList::measure(QWidget* widget) const {
  const int width = columnWidth();
  // Uses the height for the column width where the widget supports it, never below 1 or its
  // minimum height.
  const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  return std::max({1, height, widget->minimumHeight()});
}

void VirtualList::ensureBuilt(int index) {
  const auto at = static_cast<std::size_t>(index);
  // A widget already built and measured needs nothing more. A null from the builder becomes an
  // empty widget, so every built index has one.
  if (!_built.contains(index)) {
    QWidget* widget = _builder ? _builder(index) : nullptr;
    if (!widget) widget = new QWidget();
    widget->setParent(viewport());
    widget->ensurePolished();
    _built.insert(index, widget);
  } else if (_measured[at]) {
    return;
  }
  const int height = measure(_built.value(index));
  // An item rebuilt after being dropped is still marked measured, so its old height leaves the sum
  // before the new one enters.
  if (!_measured[at]) {
    _measured[at] = true;
    ++_measuredCount;
  } else {
    _measuredSum -= _heights[at];
  }
  _measuredSum += height;
  setSlot(index, height);
}

void VirtualList::clearBuilt() {
  for (QWidget* widget : std::as_const(_built)) delete widget;
  _built.clear();
}

void VirtualList::updateRange() {
  QScrollBar* bar = verticalScrollBar();
  const int viewportHeight = viewport()->height();
  bar->setPageStep(std::max(1, viewportHeight));
  // setRange can move the value and so reach scrollContentsBy; the flag blocks that. The flag is
  // restored afterwards because relayout calls this while already laying out.
  const bool wasLayingOut = std::exchange(_layingOut, true);
  bar->setRange(0, std::max(0, contentHeight() - viewportHeight));
  _layingOut = wasLayingOut;
}

void VirtualList::relayout() {
  if (_layingOut) return;
  _layingOut = true;
  const int n = count();
  const int width = columnWidth();
  if (width != _measuredWidth || _remeasure) {
    // Heights depend on the width: keep the old ones as estimates and measure again in view.
    _measuredWidth = width;
    _remeasure = false;
    std::fill(_measured.begin(), _measured.end(), false);
    _measuredSum = 0;
    _measuredCount = 0;
  }
  QScrollBar* bar = verticalScrollBar();
  const int shown = bar->value();
  const int viewportHeight = viewport()->height();
  int scroll = shown;
  int first = 0;
  int last = -1;
  if (n > 0) {
    // Scrolled to the end, the view stays at the end while heights become known; else the item
    // at the top of the view stays where it is.
    const bool atEnd = shown > 0 && shown == bar->maximum();
    // The item under the top of the view, and how far into it the view begins.
    int anchor = find(scroll - _margins.top());
    int anchorOffset = scroll - itemTop(anchor);
    // Measuring changes heights, the estimate and the range, so up to four passes are made. Each
    // pass stops once the built items cover the view plus kOverscan on both sides, or reach an end
    // of the list.
    for (int pass = 0; pass < 4; ++pass) {
      // Builds downward from the anchor, then upward. itemTop is read again after every build,
      // because each measurement can move the tops.
      int i = anchor;
      while (i < n && itemTop(i) < itemTop(anchor) + anchorOffset + viewportHeight + kOverscan) ensureBuilt(i++);
      last = std::max(anchor, i - 1);
      int j = anchor;
      while (j > 0 && itemTop(j) > itemTop(anchor) + anchorOffset - kOverscan) ensureBuilt(--j);
      first = j;
      // Items not built yet count with the average of those measured.
      if (_measuredCount > 0) {
        // Rounded to nearest: a sum of 250 over 3 items gives (250 + 1) / 3 = 83.
        const int average = static_cast<int>((_measuredSum + _measuredCount / 2) / _measuredCount);
        if (average != _estimate) {
          _estimate = average;
          for (int k = 0; k < n; ++k) {
            if (!_measured[static_cast<std::size_t>(k)]) _heights[static_cast<std::size_t>(k)] = _estimate;
          }
          rebuildTree();
        }
      }
      updateRange();
      const int wanted = atEnd ? bar->maximum() : itemTop(anchor) + anchorOffset;
      scroll = std::clamp(wanted, bar->minimum(), bar->maximum());
      const bool coveredAbove = first == 0 || itemTop(first) <= scroll - kOverscan;
      const bool coveredBelow = last == n - 1 || itemTop(last + 1) >= scroll + viewportHeight + kOverscan;
      if (coveredAbove && coveredBelow) break;
      // What is in view changed (clamped at an end of the content): look again from there.
      anchor = find(scroll - _margins.top());
      anchorOffset = scroll - itemTop(anchor);
    }
  } else {
    updateRange();
    scroll = 0;
  }
  // Set while _layingOut is still on, so scrollContentsBy neither scrolls pixels nor re-enters;
  // the repaint at the end covers it.
  if (scroll != bar->value()) bar->setValue(scroll);

  // Widgets outside the final first to last range are deleted, but their measured heights stay.
  for (auto it = _built.begin(); it != _built.end();) {
    if (it.key() < first || it.key() > last) {
      delete it.value();
      it = _built.erase(it);
    } else {
      ++it;
    }
  }
  const int free = viewport()->width() - _margins.left() - _margins.right();
  const int x = _margins.left() + std::max(0, (free - width) / 2);
  for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
    QWidget* widget = it.value();
    widget->setGeometry(x, itemTop(it.key()) - scroll, width, itemHeight(it.key()));
    if (!widget->isVisible()) widget->show();
  }
  _layingOut = false;
  // Moved by re-anchoring rather than by the scroll bar: what was drawn is stale.
  if (scroll != shown) viewport()->update();
}

void VirtualList::scrollContentsBy(int, int dy) {
  if (_layingOut) return;
  // Moves the pixels already drawn, then relayout places the widgets for the new position.
  viewport()->scroll(0, dy);
  relayout();
}

void VirtualList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void VirtualList::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  relayout();
}

bool VirtualList::viewportEvent(QEvent* event) {
  // The viewport receives LayoutRequest when a child's size hint changes. All built items are
  // unmarked first, so the second loop measures each of them again instead of returning early.
  if (event->type() == QEvent::LayoutRequest) {
    // An item's preferred size changed: measure what is built again.
    for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
      const auto at = static_cast<std::size_t>(it.key());
      if (!_measured[at]) continue;
      _measured[at] = false;
      _measuredSum -= _heights[at];
      --_measuredCount;
    }
    for (auto it = _built.cbegin(); it != _built.cend(); ++it) ensureBuilt(it.key());
    relayout();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace tavrel
