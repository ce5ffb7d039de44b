/*
 * A clickable row built on a button: a horizontal layout holds a title-over-subtitle stack that
 * takes the free width, and an optional trailing widget is appended after it. The labels and the
 * trailing widget ignore the mouse, so every press lands on the button itself. The title is
 * mirrored into the button's text. The tile paints only a translucent rounded layer while it is
 * hovered, pressed or focused. Both size hints take the layout's size and raise the height to
 * kMinHeight.
 */
#include "tavrel/ui/controls/list_tile.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "tavrel/ui/controls/leading_label.h"

namespace tavrel {
namespace {

constexpr int kVerticalPadding = 8;
constexpr int kTrailingGap = 16;
constexpr qreal kLayerRadius = 8;
constexpr double kHoverOpacity = 0.06;
constexpr double kPressOpacity = 0.10;

// Builds one text line of the row; the label lets mouse events through, so a click on the text
// still presses the tile.
QLabel* line(int pixels, QWidget* parent) {
  auto* label = new LeadingLabel(QString(), pixels, QFont::Normal, parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Inside a button a label would take the button's text colour.
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

}  // namespace

ListTile::ListTile(const QString& title, const QString& subtitle, QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Hover tracking makes Qt repaint the tile when the pointer enters and leaves, which the hover
  // layer needs.
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  // Only vertical padding: with no side margins, the texts start exactly at the tile's edges.
  row->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
  // The spacing is the gap between the text stack and the trailing widget, since these are the
  // row's only items.
  row->setSpacing(kTrailingGap);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  _title = line(kTitlePixels, this);
  _subtitle = line(kSubtitlePixels, this);
  // Overrides the WindowText role that line() set, so the subtitle takes the hint colour.
  _subtitle->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  // Stretch 1 gives the texts all free width; a trailing widget added later with stretch 0
  // therefore sits at the far end.
  row->addLayout(texts, 1);
  setTitle(title);
  setSubtitle(subtitle);
}

void ListTile::setTitle(const QString& title) {
  // The button's text is the title, so assistive tools read it as the button's name.
  setText(title);
  _title->setText(title);
}

void ListTile::setSubtitle(const QString& subtitle) {
  _subtitle->setText(subtitle);
  // An empty subtitle is hidden, so the layout keeps no blank line for it and a title-only tile
  // falls back to kMinHeight.
  _subtitle->setVisible(!subtitle.isEmpty());
  setAccessibleDescription(subtitle);
}

QString ListTile::subtitle() const { return _subtitle->text(); }

void ListTile::setTrailing(QWidget* widget) {
  // Passing the current widget again must not delete the widget that is being kept.
  if (widget == _trailing) return;
  // Deleting the previous widget also takes it out of the row; deleting null does nothing.
  delete _trailing;
  _trailing = widget;
  if (widget) {
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cast relies on the layout being the QHBoxLayout made in the constructor.
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
  }
}

QSize ListTile::sizeHint() const {
  QSize hint = layout()->sizeHint();
  // For example, a title-only tile whose layout asks for 8 + one line + 8 pixels still gets 56.
  hint.setHeight(std::max(hint.height(), kMinHeight));
  return hint;
}

QSize ListTile::minimumSizeHint() const {
  QSize hint = layout()->minimumSize();
  hint.setHeight(std::max(hint.height(), kMinHeight));
  return hint;
}

int ListTile::heightForWidth(int width) const { return std::max(kMinHeight, QAbstractButton::heightForWidth(width)); }

void ListTile::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ListTile::paintEvent(QPaintEvent*) {
  // At rest, or when disabled, nothing is painted; the tile has no background of its own.
  if (!isEnabled() || !(_hovered || isDown() || hasFocus())) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor layer = palette().color(QPalette::WindowText);
  // Pressed or focused gives 10% of the text colour and hover gives 6%; setAlphaF replaces the
  // colour's alpha rather than scaling it.
  layer.setAlphaF(static_cast<float>(isDown() || hasFocus() ? kPressOpacity : kHoverOpacity));
  p.setPen(Qt::NoPen);
  p.setBrush(layer);
  p.drawRoundedRect(QRectF(rect()), kLayerRadius, kLayerRadius);
}

}  // namespace tavrel
