#pragma once
// A page's vertically scrolling list: items top to bottom, each the list's full width, inside
// the page's insets; the mouse wheel and the keyboard (arrows, Page Up/Down, Space, Home, End)
// scroll it in short eased steps rather than jumps. SmoothScroll gives the same scrolling to any
// other scroll area.

#include <QMargins>
#include <QObject>
#include <QPointer>

#include "tavrel/ui/controls/scroll_column.h"

class QAbstractScrollArea;
class QScrollBar;
class QVariantAnimation;

namespace tavrel {

class SmoothScroll : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDurationMs = 180;
  // One arrow key; a wheel notch moves the system's wheel lines times the bar's single step.
  static constexpr int kKeyStep = 40;
  // What a page step keeps of the previous page in view.
  static constexpr int kPageOverlap = 40;

  // Attaches to `area` (also the parent) and scrolls its vertical bar.
  explicit SmoothScroll(QAbstractScrollArea* area);

  // Animates the bar toward `value` (kept within its range); further input adds to the target.
  void scrollTo(int value);
  void scrollBy(int delta);
  // Where the running animation ends, or the bar's value when none runs.
  int target() const;
  QVariantAnimation* animation() const { return _animation; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollBar* bar() const;
  bool handleKey(QKeyEvent* event);

  QPointer<QAbstractScrollArea> _area;
  QVariantAnimation* _animation;
  int _target = 0;
};

class PageList : public ScrollColumn {
  Q_OBJECT

 public:
  explicit PageList(QMargins insets = {}, QWidget* parent = nullptr);

  // Removes every item (widgets, spacings and nested layouts; widgets are deleted later), keeping the scroll position
  // for the items that replace them in the same turn of the event loop.
  void clear();
  void addWidget(QWidget* widget, Qt::Alignment alignment = {});
  void addSpacing(int height);

  SmoothScroll* smoothScroll() const { return _smooth; }

 private:
  SmoothScroll* _smooth;
};

}  // namespace tavrel
