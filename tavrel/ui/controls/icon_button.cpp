/*
 * Paints a flat round button around an IconPainter. Hover is tracked in _hovered and press by
 * QAbstractButton's down state; paintEvent draws a translucent circle in the icon's colour under
 * the icon, both centred in the widget. The icon size drives both the size hint and the circle, so
 * setIconSize asks the layout for new geometry.
 */
#include "tavrel/ui/controls/icon_button.h"

#include <QEnterEvent>
#include <QPainter>

namespace tavrel {
namespace {
// The visible circle inside the 48 target, and the state layer's opacities.
constexpr qreal kCircle = 40;
constexpr double kHoverOpacity = 0.08;
constexpr double kPressOpacity = 0.10;
}  // namespace

IconButton::IconButton(IconPainter icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)) {
  setToolTip(tooltip);
  // The button shows no text, so the tooltip also serves as its accessible name.
  setAccessibleName(tooltip);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
}

void IconButton::setIcon(IconPainter icon) {
  _icon = std::move(icon);
  update();
}

void IconButton::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}

QColor IconButton::color() const { return _color.value_or(palette().color(QPalette::WindowText)); }

void IconButton::setIconSize(int size) {
  _iconSize = size;
  updateGeometry();
  update();
}

QSize IconButton::sizeHint() const {
  // At least 48, or the icon plus 8 on each side: a 40 icon gives 56.
  const int side = std::max(kTarget, _iconSize + 16);
  return {side, side};
}

void IconButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Icons that point somewhere (the back arrow) mirror themselves by this direction.
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  // A disabled button uses the palette's disabled colour, whatever setColor gave.
  const QColor ink = isEnabled() ? color() : palette().color(QPalette::Disabled, QPalette::WindowText);
  const QPointF centre = QRectF(rect()).center();
  if (isEnabled() && (_hovered || isDown())) {
    QColor layer = ink;
    layer.setAlphaF(static_cast<float>(isDown() ? kPressOpacity : kHoverOpacity));
    // The circle is 40 for icons up to 24 and grows with larger ones: a 32 icon gives 48.
    const qreal d = std::max(kCircle, static_cast<qreal>(_iconSize) + 16);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawEllipse(centre, d / 2, d / 2);
  }
  if (_icon) {
    // The icon box is centred on the widget's centre, so a widget larger than its hint keeps the
    // icon in the middle.
    const QRectF box(centre.x() - _iconSize / 2.0, centre.y() - _iconSize / 2.0, _iconSize, _iconSize);
    _icon(&p, box, ink);
  }
}

}  // namespace tavrel
