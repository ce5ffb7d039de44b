/*
 * Sizing rules keyed to the width of the top-level window, a layout that caps and centres one
 * page, a watcher that reports changes of that width, and HoverFill, a tappable tinted box. The
 * AppLayout rules all read the window width through viewWidth. ViewWidthWatcher filters events on
 * its widget and on that widget's current window, and runs its callback only when the width it
 * reads differs from the last one. HoverFill turns its selected and hovered flags and the theme's
 * brightness into a target colour through fillFor, and retint fades the painted colour toward it.
 * A mouse press and release inside the rounded shape, Space or Enter, and the assistive press
 * action all end in tap().
 */
#include "app/layout.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/main/palette.h"
#include "tavrel/ui/theme/theme.h"

namespace orvessa {
namespace {

// Break points for the icon rules: navIcon steps down at the first two, tileIcon at the third.
constexpr double kNavMedium = 600;
constexpr double kNavLarge = 1400;
constexpr double kTileFrom = 600;

// Holds one widget at most kPageMaxWidth wide at the top centre of its rectangle. A child that
// wants to grow vertically gets the full height, any other its preferred height.
class PageLayout : public QLayout {
 public:
  using QLayout::QLayout;
  // The layout owns its single item, so the item is deleted with it.
  ~PageLayout() override { delete _item; }

  void addItem(QLayoutItem* item) override {
    // Only one item is kept, so adding a second deletes the first.
    delete _item;
    _item = item;
  }
  int count() const override { return _item ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? _item : nullptr; }
  QLayoutItem* takeAt(int index) override {
    if (index != 0) return nullptr;
    // Ownership goes back to the caller, and clearing _item keeps the destructor from deleting it.
    return std::exchange(_item, nullptr);
  }
  // Claiming both directions lets the page box take all the space its parent layout offers.
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  QSize sizeHint() const override {
    if (!_item) return {};
    QSize hint = _item->sizeHint();
    // Only the width is capped: a child hinting 1500 wide reports 1120.
    hint.setWidth(std::min(hint.width(), static_cast<int>(AppLayout::kPageMaxWidth)));
    return hint;
  }
  QSize minimumSize() const override { return _item ? _item->minimumSize() : QSize(); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    if (!_item) return;
    // With a 1400-wide rect at x 0, the child gets 1120 wide at x 140, that is (1400 - 1120) / 2.
    const int width = std::min(rect.width(), static_cast<int>(AppLayout::kPageMaxWidth));
    int height = rect.height();
    if (!(_item->expandingDirections() & Qt::Vertical)) {
      // Height comes from heightForWidth at the capped width when the child supports it, else its
      // hint, and is never more than the rect offers.
      const int wanted = _item->hasHeightForWidth() ? _item->heightForWidth(width) : _item->sizeHint().height();
      height = std::min(height, wanted);
    }
    _item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, height));
  }

 private:
  QLayoutItem* _item = nullptr;
};

// What assistive tools see of a HoverFill: a button named by its accessible name or, without
// one, by the texts inside it, whose press taps it and which reads as checked while selected.
class HoverFillAccessible : public QAccessibleWidget {
 public:
  explicit HoverFillAccessible(HoverFill* box) : QAccessibleWidget(box, QAccessible::Button) {
    addControllingSignal(QStringLiteral("destroyed()"));
  }

  QString text(QAccessible::Text kind) const override {
    // Only the name is computed here; every other text comes from the widget.
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    QStringList texts;
    // findChildren searches the whole subtree, so labels nested in inner widgets count too; hidden
    // or empty ones are skipped.
    for (const QLabel* label : widget()->findChildren<QLabel*>()) {
      if (!label->isHidden() && !label->text().isEmpty()) texts << label->text();
    }
    return texts.join(QLatin1Char(' '));
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    // The checked state follows selected() at the moment it is read.
    s.checked = box()->selected();
    return s;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // The press action goes through tap(), just as a click does.
    if (name == pressAction()) box()->tap();
  }

 private:
  HoverFill* box() const { return static_cast<HoverFill*>(widget()); }
};

// Matches the meta-object class name, which includes the namespace; any other class gets nullptr
// so other factories and the default handling apply.
QAccessibleInterface* hoverFillAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("orvessa::HoverFill") && object && object->isWidgetType()) {
    return new HoverFillAccessible(static_cast<HoverFill*>(object));
  }
  return nullptr;
}

}  // namespace

double AppLayout::viewWidth(const QWidget* context) {
  // With no context the width is 0, so every rule gives its narrow value: not wide, nav icon 22,
  // tile icon 20.
  if (!context) return 0;
  return context->window()->width();
}

// The bound is inclusive: exactly 900 counts as wide.
bool AppLayout::isWide(double width) { return width >= kWideFrom; }

// 599 gives 22, 600 gives 20, 1399 gives 20 and 1400 gives 18.
double AppLayout::navIcon(double width) {
  if (width < kNavMedium) return 22;
  if (width < kNavLarge) return 20;
  return 18;
}

double AppLayout::tileIcon(double width) { return width < kTileFrom ? 20 : 18; }
double AppLayout::pagePad(double width) { return isWide(width) ? 28 : 16; }
double AppLayout::sectionGap(double width) { return isWide(width) ? 24 : 16; }

QWidget* AppLayout::page(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new PageLayout(box);
  // Zero margins leave the cap and the centring as the only things that shape the child.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  return box;
}

ViewWidthWatcher::ViewWidthWatcher(QWidget* widget, std::function<void()> onChange)
    : QObject(widget), _widget(widget), _onChange(std::move(onChange)), _width(AppLayout::viewWidth(widget)) {
  widget->installEventFilter(this);
  watchWindow();
}

void ViewWidthWatcher::watchWindow() {
  QWidget* top = _widget->window();
  // A widget moved into another window has its filter moved from the old window to the new one;
  // _window is a QPointer, so a window already destroyed is simply skipped.
  if (top == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = top;
  // A top-level widget is already filtered as _widget and is not installed twice; its resizes
  // still arrive, because it is also _window.
  if (top != _widget) top->installEventFilter(this);
}

void ViewWidthWatcher::check() {
  const double width = AppLayout::viewWidth(_widget);
  // Widths come from integer window sizes, so exact comparison is enough.
  if (width == _width) return;
  _width = width;
  if (_onChange) _onChange();
}

bool ViewWidthWatcher::eventFilter(QObject* watched, QEvent* event) {
  // Show is checked as well, so a resize that happened while the widget was hidden is still
  // reported.
  if (watched == _widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
    watchWindow();
    check();
  } else if (watched == _window && event->type() == QEvent::Resize) {
    check();
  }
  // Returning false lets every event reach its target as usual.
  return false;
}

HoverFill::HoverFill(QWidget* child, std::function<void()> onTap, bool selected, QMargins padding, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _selected(selected), _fade(new QVariantAnimation(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  setChild(child);
  setCursor(Qt::PointingHandCursor);
  // Focus lets the keyboard tap the box; it never tints it (only the mouse does).
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // A function-local static, so the factory is installed once, the first time any HoverFill is
  // built.
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(&hoverFillAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
  _fade->setDuration(kFadeMs);
  _fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // Each animation step becomes the painted colour and repaints.
    _fill = value.value<QColor>();
    update();
  });
  // The first tint is set directly, without a fade.
  _fill = fillFor(_selected, _hovered, tavrel::Theme::of(this).isDark());
}

QColor HoverFill::fillFor(bool selected, bool hovered, bool dark) {
  // Selection decides first; hovering then picks the stronger entry, and a box neither selected
  // nor hovered is fully transparent in both themes.
  if (selected) {
    if (hovered) return QColor::fromRgba(dark ? 0x33FFFFFF : brand::withAlpha(brand::kBrand, 0x26));
    return QColor::fromRgba(dark ? 0x22FFFFFF : brand::withAlpha(brand::kBrand, 0x1A));
  }
  if (hovered) return QColor::fromRgba(dark ? 0x14FFFFFF : brand::withAlpha(brand::kBrand, 0x0F));
  return QColor::fromRgba(0x00000000);
}

void HoverFill::setChild(QWidget* child) {
  // Passing the current child again is a no-op, so it is not deleted; a null child just removes
  // the old one.
  if (child == _child) return;
  delete _child;
  _child = child;
  if (child) layout()->addWidget(child);
}

void HoverFill::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

void HoverFill::tap() {
  // A copy: the tap may replace this box's callback, or the box itself.
  const std::function<void()> onTap = _onTap;
  if (onTap) onTap();
}

void HoverFill::setSelected(bool selected) {
  // An unchanged flag starts no fade.
  if (selected == _selected) return;
  _selected = selected;
  retint();
}

void HoverFill::setPadding(QMargins padding) { layout()->setContentsMargins(padding); }

void HoverFill::retint() {
  const QColor target = fillFor(_selected, _hovered, tavrel::Theme::of(this).isDark());
  // While a fade runs, its end value is the colour being headed for, so asking again for the same
  // target does not restart the fade.
  const QColor heading = _fade->state() == QAbstractAnimation::Running ? _fade->endValue().value<QColor>() : _fill;
  if (target == heading) return;
  // Stopped before new start and end values are set.
  _fade->stop();
  if (!isVisible()) {
    // Nothing on screen to fade from.
    _fill = target;
    update();
    return;
  }
  // Colours are interpolated as straight ARGB, so a fade to transparent keeps the hue.
  QColor from = _fill;
  // From transparent, the start takes the target's red, green and blue at alpha 0, so only the
  // opacity rises; the same is done in reverse when the target is transparent.
  if (from.alpha() == 0) from = QColor(target.red(), target.green(), target.blue(), 0);
  QColor to = target;
  if (to.alpha() == 0) to = QColor(from.red(), from.green(), from.blue(), 0);
  _fade->setStartValue(from);
  _fade->setEndValue(to);
  _fade->start();
}

bool HoverFill::inBox(QPointF point) const {
  // Points in the corners outside the 14-pixel rounding do not count as inside.
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  return box.contains(point);
}

void HoverFill::paintEvent(QPaintEvent*) {
  // A transparent fill paints nothing.
  if (_fill.alpha() == 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_fill);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void HoverFill::enterEvent(QEnterEvent* event) {
  _hovered = true;
  retint();
  QWidget::enterEvent(event);
}

void HoverFill::leaveEvent(QEvent* event) {
  _hovered = false;
  // Leaving clears the press, so a press that left the box does not tap on release.
  _pressed = false;
  retint();
  QWidget::leaveEvent(event);
}

void HoverFill::mousePressEvent(QMouseEvent* event) {
  // A press only arms the box; the tap happens on a left release that is also inside the shape.
  if (event->button() == Qt::LeftButton && inBox(event->position())) {
    _pressed = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void HoverFill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _pressed) {
    _pressed = false;
    event->accept();
    if (inBox(event->position())) tap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void HoverFill::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is ignored, so holding a key down taps once.
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !event->isAutoRepeat()) {
    event->accept();
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HoverFill::changeEvent(QEvent* event) {
  // The theme reaches the box through its palette; its brightness picks the tint table.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) retint();
  QWidget::changeEvent(event);
}

}  // namespace orvessa
