#pragma once
// A vertically scrolling list that builds only the items in view: each item's widget is made by
// the builder when it scrolls into view (with a little to spare above and below) and deleted when
// it leaves, so a list of many thousands of items costs what its visible part costs. Items may
// differ in height: each is measured when built (its height for the list's width); items not yet
// built count with the average measured height. The item at the top of the view stays in place
// while heights above it become known.
//
// The items stand in one column, at most maxWidth() wide and centred, with margins and a gap
// between items; the list fills its background with the palette's window colour (the page
// background), which lets scrolling move what is already drawn instead of repainting it.

#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <functional>
#include <vector>

namespace tavrel {

class VirtualList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Makes the widget of item `index`; the list parents, places, sizes and deletes it.
  using Builder = std::function<QWidget*(int index)>;

  static constexpr int kDefaultEstimate = 120;
  static constexpr int kOverscan = 200;
  static constexpr int kScrollStep = 40;

  explicit VirtualList(QWidget* parent = nullptr);
  ~VirtualList() override;

  // Replaces the items: `count` of them, built by `builder`. The view goes back to the top.
  void setItems(int count, Builder builder);
  int count() const { return static_cast<int>(_heights.size()); }

  // The space around the column and between items.
  void setMargins(QMargins margins);
  QMargins margins() const { return _margins; }
  void setSpacing(int spacing);
  int spacing() const { return _spacing; }
  void setMaxWidth(int width);
  int maxWidth() const { return _maxWidth; }
  // The height assumed for items before any has been measured.
  void setEstimatedHeight(int height);

  // The widget of item `index` while it is built, else null.
  QWidget* itemWidget(int index) const { return _built.value(index); }
  // The items built now, in order.
  QList<int> builtItems() const;
  // The top of item `index` in the scrolled content (measured or estimated heights above it).
  int itemTop(int index) const;
  // The height item `index` has in the list (its measured height, or the estimate).
  int itemHeight(int index) const;
  bool isMeasured(int index) const;
  int contentHeight() const;
  // Scrolls so that item `index` starts at the top of the view (as far as the content allows).
  void scrollToItem(int index);
  // Builds, measures and places the items for the current scroll position now.
  void relayout();

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Sum of slots [0, index): every slot is an item's height plus the spacing.
  int prefix(int index) const;
  // The item whose slot holds content offset `y` (0 at the first item's top).
  int find(int y) const;
  void setSlot(int index, int height);
  void rebuildTree();
  void ensureBuilt(int index);
  int measure(QWidget* widget) const;
  int columnWidth() const;
  void updateRange();
  void clearBuilt();

  Builder _builder;
  std::vector<int> _heights;
  std::vector<bool> _measured;
  std::vector<int> _tree;  // Fenwick tree over the slots
  QHash<int, QWidget*> _built;
  QMargins _margins;
  int _spacing = 0;
  int _maxWidth = QWIDGETSIZE_MAX;
  int _estimate = kDefaultEstimate;
  bool _estimateFromItems = false;
  qint64 _measuredSum = 0;
  int _measuredCount = 0;
  int _measuredWidth = -1;
  bool _layingOut = false;
  bool _remeasure = false;
};

}  // namespace tavrel
