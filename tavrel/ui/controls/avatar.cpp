/*
 * CircleAvatar paints a disc of diameter 2 × radius, centred in the widget whatever its size, then
 * draws one of three contents on it. A non-null image wins; otherwise a non-empty text; otherwise
 * an optional child widget sits in the middle. The child is shown only when there is neither an
 * image nor a text, and setImage, setText and setCentre each reapply that rule. placeCentre
 * recentres the child after each resize and radius change.
 */
#include "tavrel/ui/controls/avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrel {

// Fixed on both axes, so layouts keep the widget at its sizeHint, a square of ceil(2 × radius).
CircleAvatar::CircleAvatar(qreal radius, QWidget* parent) : QWidget(parent), _radius(radius) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CircleAvatar::setRadius(qreal radius) {
  _radius = radius;
  updateGeometry();
  // Recentres the child against the current size now, since a new radius need not bring a resize.
  placeCentre();
  update();
}

void CircleAvatar::setBackground(std::optional<QColor> color) {
  _background = color;
  update();
}

// Read from the palette at each call, so an unset fill follows palette changes.
QColor CircleAvatar::background() const { return _background.value_or(palette().color(QPalette::Button)); }

void CircleAvatar::setForeground(std::optional<QColor> color) {
  _foreground = color;
  update();
}

QColor CircleAvatar::foreground() const { return _foreground.value_or(palette().color(QPalette::ButtonText)); }

void CircleAvatar::setImage(const QImage& image) {
  _image = image;
  if (_centre) _centre->setVisible(_image.isNull() && _text.isEmpty());
  update();
}

void CircleAvatar::setText(const QString& text) {
  _text = text;
  // The text also becomes the accessible name.
  setAccessibleName(text);
  if (_centre) _centre->setVisible(_image.isNull() && _text.isEmpty());
  update();
}

void CircleAvatar::setCentre(QWidget* widget) {
  // Passing the current child again must return here, or the delete below would destroy the widget
  // being kept.
  if (widget == _centre) return;
  delete _centre;
  _centre = widget;
  if (widget) {
    widget->setParent(this);
    // Clicks pass through the child to the avatar.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setVisible(_image.isNull() && _text.isEmpty());
  }
  placeCentre();
}

QSize CircleAvatar::sizeHint() const {
  // For example, radius 20.5 gives a 41 × 41 hint.
  const int side = qCeil(2 * _radius);
  return {side, side};
}

void CircleAvatar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCentre();
}

void CircleAvatar::placeCentre() {
  if (!_centre) return;
  const QSize size = _centre->sizeHint();
  // Centred by the child's own size hint with integer division; an odd leftover pixel goes right
  // and down, and a child larger than the widget gets negative offsets.
  _centre->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void CircleAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal side = 2 * _radius;
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawEllipse(circle);
  if (!_image.isNull()) {
    // Cover the circle: scale the picture so its shorter side fills it, centred, cut to the circle.
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    // Cover scaling: a 200 × 100 image in a 40 × 40 circle becomes 80 × 40, placed 20 left of the
    // circle and clipped.
    const QSizeF scaled = QSizeF(_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawImage(target, _image);
    // With an image present the text is never drawn.
    return;
  }
  if (_text.isEmpty()) return;
  QFont f = font();
  // The letter's pixel size is 0.8 × radius, for example 16 at radius 20, and never below 1.
  f.setPixelSize(std::max(1, qRound(_radius * 0.8)));
  f.setWeight(QFont::Medium);
  p.setFont(f);
  p.setPen(foreground());
  p.drawText(circle, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, _text);
}

}  // namespace tavrel
