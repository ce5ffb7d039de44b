/*
 * Each button kind supplies a ButtonLook of defaults taken from the palette. resolvedLook fills
 * every field the caller left unset with those defaults, and does so afresh on each call. sizeHint
 * and paintEvent both measure and paint from that resolved look. The hover flag kept by enterEvent
 * and leaveEvent, together with the down and focus states, blends a translucent layer of the label
 * colour over the fill.
 */
#include "tavrel/ui/controls/buttons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrel {
namespace {

// The label's pixel size is fixed at 14 whatever the widget's font size.
constexpr qreal kLabelPixels = 14;
constexpr qreal kDefaultHorizontalPadding = 24;
constexpr qreal kTextButtonPadding = 12;
constexpr double kHoverOpacity = 0.08;
// Pressing and focus share this stronger layer; hover uses the weaker one.
constexpr double kPressOpacity = 0.10;

template <typename T>
void fill(std::optional<T>& value, const std::optional<T>& fallback) {
  // Only unset fields are filled, so a value the caller set always wins.
  if (!value) value = fallback;
}

// Source-over with straight alpha. For example, a black layer at alpha 0.1 over opaque white gives
// a = 0.1 + 1 × 0.9 = 1 and each channel (0 × 0.1 + 1 × 0.9) / 1 = 0.9.
QColor over(const QColor& base, const QColor& layer) {
  // The state layer composed over the fill (straight alpha).
  const double la = layer.alphaF(), ba = base.alphaF();
  const double a = la + ba * (1 - la);
  // Two fully transparent colours would divide by zero below.
  if (a <= 0) return Qt::transparent;
  const auto mix = [&](double l, double b) { return (l * la + b * ba * (1 - la)) / a; };
  return QColor::fromRgbF(static_cast<float>(mix(layer.redF(), base.redF())),
                          static_cast<float>(mix(layer.greenF(), base.greenF())),
                          static_cast<float>(mix(layer.blueF(), base.blueF())), static_cast<float>(a));
}

}  // namespace

MaterialButton::MaterialButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  // Keyboard focus only: a click must not leave the focus layer on the button.
  setFocusPolicy(Qt::TabFocus);
  // Never narrower than the hint horizontally; the height is fixed.
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  // Asks Qt for hover handling; the flag that painting reads is kept by enterEvent and leaveEvent.
  setAttribute(Qt::WA_Hover);
}

void MaterialButton::setLook(const ButtonLook& look) {
  _look = look;
  // Padding, weight or minimum height may have changed, so layouts must ask for the hint again.
  updateGeometry();
  update();
}

ButtonLook MaterialButton::resolvedLook() const {
  // Resolved on every call, so defaults reflect the palette at that moment.
  ButtonLook look = _look;
  const ButtonLook base = defaults();
  fill(look.fill, base.fill);
  fill(look.label, base.label);
  fill(look.border, base.border);
  fill(look.borderWidth, base.borderWidth);
  fill(look.cornerRadius, base.cornerRadius);
  fill(look.labelWeight, base.labelWeight);
  fill(look.verticalPadding, base.verticalPadding);
  fill(look.horizontalPadding, base.horizontalPadding);
  fill(look.minHeight, base.minHeight);
  // Must come after look.fill is filled: an unset disabled fill copies the resolved fill, the
  // caller's or the default.
  fill(look.disabledFill, look.fill);
  fill(look.disabledLabel, base.disabledLabel);
  return look;
}

QFont MaterialButton::labelFont() const {
  QFont f = font();
  f.setPixelSize(static_cast<int>(kLabelPixels));
  f.setWeight(static_cast<QFont::Weight>(resolvedLook().labelWeight.value_or(QFont::Medium)));
  return f;
}

QSize MaterialButton::sizeHint() const {
  const ButtonLook look = resolvedLook();
  const QFontMetricsF fm(labelFont());
  // Width is the text's advance plus padding on both sides, for example 60 + 2 × 24 = 108.
  const qreal w = fm.horizontalAdvance(text()) + 2 * look.horizontalPadding.value_or(0);
  const qreal h =
      std::max<qreal>(look.minHeight.value_or(kMinHeight), fm.height() + 2 * look.verticalPadding.value_or(0));
  // The extra pixel keeps a width that toSize rounds down from cutting into the label.
  return QSizeF(w, h).toSize() + QSize(1, 0);
}

// Layouts may not shrink the button below its full label.
QSize MaterialButton::minimumSizeHint() const { return sizeHint(); }

void MaterialButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void MaterialButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

bool MaterialButton::event(QEvent* event) {
  // The label font derives from font(), and a style change may bring new palette defaults; both
  // change the hint.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
  return QAbstractButton::event(event);
}

void MaterialButton::paintEvent(QPaintEvent*) {
  const ButtonLook look = resolvedLook();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const qreal borderWidth = look.borderWidth.value_or(0);
  // The radius is capped at half the height; unset, it equals it, giving stadium ends (20 for a
  // 40-high button).
  const qreal radius = std::min(look.cornerRadius.value_or(box.height() / 2), box.height() / 2);

  QColor fillColor = (isEnabled() ? look.fill : look.disabledFill).value_or(Qt::transparent);
  QColor labelColor = look.label.value_or(palette().color(QPalette::ButtonText));
  // Disabled buttons get no state layer; the layer takes the label's colour.
  if (isEnabled() && (isDown() || _hovered || hasFocus())) {
    QColor layer = labelColor;
    // Focus uses the press opacity; with TabFocus that happens only after keyboard focus.
    layer.setAlphaF(static_cast<float>(isDown() || hasFocus() ? kPressOpacity : kHoverOpacity));
    fillColor = over(fillColor, layer);
  }
  if (!isEnabled()) labelColor = look.disabledLabel.value_or(palette().color(QPalette::Disabled, QPalette::ButtonText));

  // The outline lies inside the widget's rectangle, centred on a line half its width in.
  const QRectF shape = box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
  // Radius 20 with a 1-wide border gives a shape inset by 0.5 and radius 19.5, so the stroke's
  // outer edge meets the widget's edge.
  const qreal shapeRadius = std::max<qreal>(0, radius - borderWidth / 2);
  p.setBrush(fillColor);
  // An outline needs both a positive width and a colour.
  if (borderWidth > 0 && look.border) {
    p.setPen(QPen(*look.border, borderWidth));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(borderWidth > 0 ? shape : box, shapeRadius, shapeRadius);

  p.setPen(labelColor);
  p.setFont(labelFont());
  const qreal pad = look.horizontalPadding.value_or(0);
  // The label is centred between the paddings; TextDontClip lets a longer label run past them.
  p.drawText(box.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, text());
}

OutlinedButton::OutlinedButton(const QString& text, QWidget* parent) : MaterialButton(text, parent) {}

ButtonLook OutlinedButton::defaults() const {
  // From the palette rather than the theme, so the colours follow a running theme change.
  ButtonLook look;
  // No default sets cornerRadius, so every kind is a stadium unless the caller gives a radius.
  look.fill = QColor(Qt::transparent);
  look.label = palette().color(QPalette::Highlight);
  look.border = palette().color(QPalette::Mid);
  look.borderWidth = 1;
  look.labelWeight = QFont::Medium;
  look.verticalPadding = 0;
  look.horizontalPadding = kDefaultHorizontalPadding;
  look.minHeight = kMinHeight;
  look.disabledLabel = palette().color(QPalette::Disabled, QPalette::ButtonText);
  return look;
}

FilledButton::FilledButton(const QString& text, QWidget* parent) : MaterialButton(text, parent) {}

ButtonLook FilledButton::defaults() const {
  ButtonLook look;
  // No border colour is set, so even a caller-set width draws no outline unless a border colour is
  // given too.
  look.fill = palette().color(QPalette::Button);
  look.label = palette().color(QPalette::ButtonText);
  look.borderWidth = 0;
  look.labelWeight = QFont::Medium;
  look.verticalPadding = 0;
  look.horizontalPadding = kDefaultHorizontalPadding;
  look.minHeight = kMinHeight;
  look.disabledLabel = palette().color(QPalette::Disabled, QPalette::ButtonText);
  return look;
}

TextButton::TextButton(const QString& text, QWidget* parent) : MaterialButton(text, parent) {}

ButtonLook TextButton::defaults() const {
  ButtonLook look;
  look.fill = QColor(Qt::transparent);
  look.label = palette().color(QPalette::Highlight);
  look.borderWidth = 0;
  look.labelWeight = QFont::Medium;
  look.verticalPadding = 0;
  // Narrower side space than the other kinds, 12 instead of 24.
  look.horizontalPadding = kTextButtonPadding;
  look.minHeight = kMinHeight;
  look.disabledLabel = palette().color(QPalette::Disabled, QPalette::ButtonText);
  return look;
}

}  // namespace tavrel
