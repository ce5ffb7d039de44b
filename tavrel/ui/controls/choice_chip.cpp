/*
 * Paints a chip whose selection is held in QAbstractButton's checked state but changed only by
 * setSelected, since nextCheckState does nothing and a click leaves it as it was. The colour
 * getters derive fill, label and border from the selection, the enabled state, the theme and the
 * palette. sizeHint widens the chip by the check mark while selected. paintEvent draws the rounded
 * box, then a hover, press or focus layer in the label colour, then the check mark and the centred
 * label.
 */
#include "tavrel/ui/controls/choice_chip.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

#include "tavrel/ui/controls/choice_accessible.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/theme/theme.h"

namespace tavrel {
namespace {

constexpr int kLabelPixels = 14;
constexpr qreal kSidePadding = 12;
constexpr qreal kCheckSize = 18;
constexpr qreal kCheckGap = 8;
constexpr double kHoverOpacity = 0.08;
constexpr double kPressOpacity = 0.12;

// Replaces the colour's alpha, whatever it was, with `opacity`.
QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

ChoiceChip::ChoiceChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent) {
  // Before anything a tool may be told of, so the interface it gets is this one.
  markAsChoice(this, QAccessible::RadioButton);
  setText(label);
  // Checkable, so assistive tools read the selection; nextCheckState keeps it the owner's.
  setCheckable(true);
  setChecked(selected);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
}

void ChoiceChip::setSelected(bool selected) {
  setChecked(selected);
  // Selection changes the width (the check mark comes or goes), so the layout must ask for the new
  // size hint.
  updateGeometry();
  update();
}

// Left empty so a click emits clicked() without toggling the checked state; the owner decides
// through setSelected.
void ChoiceChip::nextCheckState() {}

QFont ChoiceChip::labelFont() const {
  QFont f = font();
  f.setPixelSize(kLabelPixels);
  f.setWeight(QFont::Medium);
  return f;
}

QColor ChoiceChip::fillColor() const {
  if (isSelected()) return QColor::fromRgba(Theme::of(this).scheme().secondaryContainer);
  return Qt::transparent;
}

QColor ChoiceChip::labelColor() const {
  if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::WindowText);
  if (isSelected()) return QColor::fromRgba(Theme::of(this).scheme().onSecondaryContainer);
  return palette().color(QPalette::PlaceholderText);
}

QColor ChoiceChip::borderColor() const {
  // Outline variant; the selected chip has no outline.
  return isSelected() ? QColor(Qt::transparent) : palette().color(QPalette::Dark);
}

QSize ChoiceChip::sizeHint() const {
  const QFontMetricsF fm(labelFont());
  qreal width = fm.horizontalAdvance(text()) + 2 * kSidePadding;
  // The check adds its 18 and the 8 gap, less 4 because it starts 4 inside the side padding: a
  // 50-wide label gives 74 unselected and 96 selected.
  if (isSelected()) width += kCheckSize + kCheckGap - 4;
  return QSize(static_cast<int>(std::ceil(width)), kHeight);
}

QSize ChoiceChip::minimumSizeHint() const { return sizeHint(); }

void ChoiceChip::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ChoiceChip::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-wide border is stroked on pixel centres and stays inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor label = labelColor();
  p.setBrush(fillColor());
  if (isSelected()) {
    p.setPen(Qt::NoPen);
  } else {
    p.setPen(QPen(borderColor(), 1));
  }
  p.drawRoundedRect(box, kRadius, kRadius);
  // Press or focus takes the stronger 0.12 layer, hover alone 0.08; a disabled chip gets none.
  if (isEnabled() && (_hovered || isDown() || hasFocus())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(label, isDown() || hasFocus() ? kPressOpacity : kHoverOpacity));
    p.drawRoundedRect(box, kRadius, kRadius);
  }

  // Leading edge first: the check mark, then the label.
  QRectF content = QRectF(rect()).adjusted(kSidePadding, 0, -kSidePadding, 0);
  if (isSelected()) {
    // The check spans 8 to 26, and used = 8 + 18 + 8 - 12 = 22, so the label's area starts at 34
    // instead of 12.
    const qreal start = kSidePadding - 4;
    QRectF check(start, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    // visualRect mirrors the check to the right end in a right-to-left layout.
    check = QStyle::visualRect(layoutDirection(), rect(), check.toRect());
    checkIcon()(&p, check, label);
    const qreal used = start + kCheckSize + kCheckGap - kSidePadding;
    // In right to left the check is at the right, so the label area loses its right end instead of
    // its left.
    content = layoutDirection() == Qt::RightToLeft ? content.adjusted(0, 0, -used, 0) : content.adjusted(used, 0, 0, 0);
  }
  p.setPen(label);
  p.setFont(labelFont());
  p.drawText(content, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, text());
}

}  // namespace tavrel
