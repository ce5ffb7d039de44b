/*
 * SmoothScroll filters the events of a QAbstractScrollArea. Wheel notches and the scroll keys
 * become eased animations of its vertical bar's value, while touchpad pixel deltas are applied at
 * once. The animation's end is kept in _target, so input that arrives during a run adds to where
 * the run will end, not to where the bar is now. PageList is a ScrollColumn with no width cap that
 * attaches one SmoothScroll to itself, and lets callers append items to its column or clear it.
 */
#include "tavrel/ui/controls/page_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace tavrel {
namespace {

// The angle delta of one standard wheel notch, in eighths of a degree.
constexpr int kWheelNotch = 120;

// Widgets go later, not now: the caller may be running inside one of them (a button's click).
void dropItems(QLayout* layout) {
  // Takes the first item until the layout is empty.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) {
      dropItems(inner);
      delete inner;  // a layout owns no widgets, only its items
      continue;
    }
    if (QWidget* widget = item->widget()) {
      // Out of the list at once (no search finds it there any more), deleted later.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // The item wrapper, including a plain spacing, is freed at once; only widgets wait for the
    // event loop.
    delete item;
  }
}

}  // namespace

SmoothScroll::SmoothScroll(QAbstractScrollArea* area)
    : QObject(area), _area(area), _animation(new QVariantAnimation(this)) {
  _animation->setDuration(kDurationMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The animation yields doubles; the bar takes whole pixels.
    if (QScrollBar* b = bar()) b->setValue(qRound(value.toDouble()));
  });
  // Dragging the bar or clicking its track takes over from a running animation.
  connect(area->verticalScrollBar(), &QScrollBar::sliderPressed, _animation, &QVariantAnimation::stop);
  // Wheel events arrive at the viewport, and key presses at the area, which holds the focus; so
  // both are filtered.
  area->viewport()->installEventFilter(this);
  area->installEventFilter(this);
}

// _area is a QPointer, so after the area is destroyed this returns null and every entry point
// stops early.
QScrollBar* SmoothScroll::bar() const { return _area ? _area->verticalScrollBar() : nullptr; }

int SmoothScroll::target() const {
  if (_animation->state() == QAbstractAnimation::Running) return _target;
  QScrollBar* b = bar();
  return b ? b->value() : 0;
}

// For example, while running toward 400 with the bar at 250, Down retargets to 440 rather than
// 290.
void SmoothScroll::scrollBy(int delta) { scrollTo(target() + delta); }

void SmoothScroll::scrollTo(int value) {
  QScrollBar* b = bar();
  if (!b) return;
  const int clamped = std::clamp(value, b->minimum(), b->maximum());
  // An unchanged target leaves a running animation alone; for example, End pressed at the bottom
  // does nothing.
  if (clamped == target()) return;
  _target = clamped;
  _animation->stop();
  // The new animation starts from the bar's current position, so a retarget mid-run continues
  // without a jump.
  _animation->setStartValue(static_cast<double>(b->value()));
  _animation->setEndValue(static_cast<double>(clamped));
  _animation->start();
}

bool SmoothScroll::eventFilter(QObject* watched, QEvent* event) {
  if (!_area) return false;
  if (watched == _area->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Ctrl and Shift wheels are left to the area's own handling.
    if (wheel->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    QScrollBar* b = bar();
    if (!b) return false;
    if (!wheel->pixelDelta().isNull()) {
      // A touchpad already sends smooth steps: follow them as they come.
      _animation->stop();
      // Stopping first keeps the animation from fighting the touchpad; target() then reads the bar
      // itself.
      b->setValue(b->value() - wheel->pixelDelta().y());
    } else {
      const int notchSteps = wheel->angleDelta().y();
      // A horizontal-only wheel has a y delta of 0 and is passed on.
      if (notchSteps == 0) return false;
      const int lines = QApplication::wheelScrollLines();
      // Example: a 120 notch with 3 wheel lines and a single step of 20 gives -120*3*20/120 = -60,
      // which moves up 60. Multiplying before dividing keeps a fine-grained 40 delta at 20 rather
      // than 0.
      scrollBy(-notchSteps * lines * b->singleStep() / kWheelNotch);
    }
    wheel->accept();
    // Consuming the event keeps QScrollArea from scrolling a second time.
    return true;
  }
  if (watched == _area && event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent*>(event));
  return false;
}

bool SmoothScroll::handleKey(QKeyEvent* event) {
  QScrollBar* b = bar();
  if (!b) return false;
  // A page is the viewport height less the overlap, at least one key step: 600 gives 560, and 60
  // gives 40.
  const int page = std::max(kKeyStep, _area->viewport()->height() - kPageOverlap);
  // The keypad flag is dropped, so keypad arrows count as plain keys.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool plain = modifiers == Qt::NoModifier;
  switch (event->key()) {
    case Qt::Key_Down:
      // Modified arrows are left to other handlers.
      if (!plain) return false;
      scrollBy(kKeyStep);
      break;
    case Qt::Key_Up:
      if (!plain) return false;
      scrollBy(-kKeyStep);
      break;
    case Qt::Key_PageDown:
      scrollBy(page);
      break;
    case Qt::Key_PageUp:
      scrollBy(-page);
      break;
    case Qt::Key_Space:
      if (modifiers == Qt::ShiftModifier) {
        scrollBy(-page);
      } else if (plain) {
        scrollBy(page);
      } else {
        return false;
      }
      break;
    case Qt::Key_Home:
      scrollTo(b->minimum());
      break;
    case Qt::Key_End:
      scrollTo(b->maximum());
      break;
    default:
      return false;
  }
  event->accept();
  return true;
}

// QWIDGETSIZE_MAX means the column is never capped and always spans the area.
PageList::PageList(QMargins insets, QWidget* parent) : ScrollColumn(QWIDGETSIZE_MAX, insets, parent), _smooth(nullptr) {
  _smooth = new SmoothScroll(this);
  setObjectName(QStringLiteral("pageList"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PageList::clear() {
  // The content keeps its size until the new items are laid out, so the bar keeps its value.
  dropItems(column());
}

// Stretch 0 and no alignment: the widget takes the column's full width and its own height.
void PageList::addWidget(QWidget* widget, Qt::Alignment alignment) { column()->addWidget(widget, 0, alignment); }

void PageList::addSpacing(int height) { column()->addSpacing(height); }

}  // namespace tavrel
