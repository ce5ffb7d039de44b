/*
 * Draws the four-colour G from fixed outlines scaled to the width it is given, wraps it in a small
 * widget that lets clicks through, and builds the sign-in button and the "or" separator around it.
 * The button keeps a label, a busy flag and a press action. configure stores them and enables the
 * button only when an action is present. applyState then shows either the mark and label or the
 * centred spinner, and sets the label colour and cursor from the enabled state. Hover, keyboard
 * focus and press are tracked in flags that paintEvent reads to lay a translucent dark layer over
 * the white face.
 */
#include "app/main/google_button.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/main/palette.h"
#include "tavrel/ui/controls/circular_progress.h"

namespace orvessa {

namespace {

constexpr int kSidePadding = 18;
constexpr int kMarkGap = 12;
constexpr int kSpinnerSide = 20;
constexpr qreal kSpinnerStroke = 2;
// Alpha of the dark layer over the face. Hover alone gives 0.08, and a press or keyboard focus
// gives 0.10. withOpacity sets the alpha outright rather than scaling the colour's own alpha.
constexpr double kHoverOpacity = 0.08;
constexpr double kPressOpacity = 0.10;

// The identity provider's published G for sign-in buttons, in its 24-unit box: four closed
// outlines whose edges meet, so the fills make one ring with a crossbar.
QPainterPath blueOutline() {
  QPainterPath path;
  path.moveTo(22.56, 12.25);
  path.cubicTo(22.56, 11.47, 22.49, 10.72, 22.36, 10);
  path.lineTo(12, 10);
  path.lineTo(12, 14.26);
  path.lineTo(17.92, 14.26);
  path.cubicTo(17.66, 15.63, 16.88, 16.79, 15.71, 17.57);
  path.lineTo(15.71, 20.34);
  path.lineTo(19.28, 20.34);
  path.cubicTo(21.36, 18.42, 22.56, 15.6, 22.56, 12.25);
  path.closeSubpath();
  return path;
}

QPainterPath greenOutline() {
  QPainterPath path;
  path.moveTo(12, 23);
  path.cubicTo(14.97, 23, 17.46, 22.02, 19.28, 20.34);
  path.lineTo(15.71, 17.57);
  path.cubicTo(14.73, 18.23, 13.48, 18.63, 12, 18.63);
  path.cubicTo(9.14, 18.63, 6.71, 16.7, 5.84, 14.1);
  path.lineTo(2.18, 14.1);
  path.lineTo(2.18, 16.94);
  path.cubicTo(3.99, 20.53, 7.7, 23, 12, 23);
  path.closeSubpath();
  return path;
}

QPainterPath yellowOutline() {
  QPainterPath path;
  path.moveTo(5.84, 14.09);
  path.cubicTo(5.62, 13.43, 5.49, 12.73, 5.49, 12);
  path.cubicTo(5.49, 11.27, 5.62, 10.57, 5.84, 9.91);
  path.lineTo(5.84, 7.07);
  path.lineTo(2.18, 7.07);
  path.cubicTo(1.43, 8.55, 1, 10.22, 1, 12);
  path.cubicTo(1, 13.78, 1.43, 15.45, 2.18, 16.93);
  path.lineTo(5.03, 14.71);
  path.lineTo(5.84, 14.09);
  path.closeSubpath();
  return path;
}

QPainterPath redOutline() {
  QPainterPath path;
  path.moveTo(12, 5.38);
  path.cubicTo(13.62, 5.38, 15.06, 5.94, 16.21, 7.02);
  path.lineTo(19.36, 3.87);
  path.cubicTo(17.45, 2.09, 14.97, 1, 12, 1);
  path.cubicTo(7.7, 1, 3.99, 3.47, 2.18, 7.07);
  path.lineTo(5.84, 9.91);
  path.cubicTo(6.71, 7.31, 9.14, 5.38, 12, 5.38);
  path.closeSubpath();
  return path;
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

// The paths are built once, on the first call, into a function-local static that every paint
// shares. The array order is the fill order, so a later part covers an earlier one wherever they
// overlap.
const std::array<GoogleGPainter::Part, 4>& GoogleGPainter::parts() {
  static const std::array<Part, 4> all{{
      {blueOutline(), QColor::fromRgba(0xFF4285F4)},
      {greenOutline(), QColor::fromRgba(0xFF34A853)},
      {yellowOutline(), QColor::fromRgba(0xFFFBBC05)},
      {redOutline(), QColor::fromRgba(0xFFEA4335)},
  }};
  return all;
}

void GoogleGPainter::paint(QPainter* canvas, const QSizeF& size) const {
  // save and restore undo the scale, the pen and the brush, so the caller's painter comes back
  // unchanged.
  canvas->save();
  canvas->setRenderHint(QPainter::Antialiasing);
  // Only the width sets the scale. A 20-wide area gives s = 20/24 ≈ 0.83, so the outline point at
  // x 22.56 lands near 18.8. A height smaller than the width would clip the mark instead of
  // squeezing it.
  const qreal s = size.width() / 24.0;
  canvas->scale(s, s);
  canvas->setPen(Qt::NoPen);
  for (const Part& part : parts()) {
    canvas->setBrush(part.color);
    canvas->drawPath(part.outline);
  }
  canvas->restore();
}

GoogleMark::GoogleMark(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("googleMark"));
  // At kSide 20 the paint call scales the 24-unit box by 20/24.
  setFixedSize(kSide, kSide);
  // Clicks go to the button underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GoogleMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  GoogleGPainter().paint(&painter, QSizeF(size()));
}

GoogleButton::GoogleButton(const QString& label, bool busy, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent),
      _mark(new GoogleMark(this)),
      _label(new QLabel(this)),
      _spinner(new tavrel::CircularProgress(this)) {
  setObjectName(QStringLiteral("googleButton"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Tab focus only: a mouse click does not take focus, so the focus layer normally appears only
  // through keyboard navigation.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor::fromRgba(kShadow));
  shadow->setOffset(0, 8);
  shadow->setBlurRadius(18);
  setGraphicsEffect(shadow);

  QFont labelFont = font();
  labelFont.setPixelSize(16);
  labelFont.setWeight(QFont::Medium);
  labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
  _label->setFont(labelFont);
  // Mouse-transparent like the mark, so a click anywhere on the face reaches the button.
  _label->setAttribute(Qt::WA_TransparentForMouseEvents);
  _label->setTextFormat(Qt::PlainText);
  // Inside a button a label would take the button's text role; it keeps its own colour.
  _label->setForegroundRole(QPalette::WindowText);
  _spinner->setFixedSize(kSpinnerSide, kSpinnerSide);
  _spinner->setStrokeWidth(kSpinnerStroke);
  _spinner->setColor(QColor::fromRgba(kContent));
  _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(_mark);
  row->addSpacing(kMarkGap);
  row->addWidget(_label);
  row->addStretch(1);

  // Connected once here. The lambda calls whatever _onPressed holds at click time, so configure
  // can swap the action without reconnecting.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onPressed) _onPressed();
  });
  // The initial values go through the same path as later changes.
  configure(label, busy, std::move(onPressed));
}

void GoogleButton::configure(const QString& label, bool busy, std::function<void()> onPressed) {
  // Keeps the button's own text() equal to the label that is shown.
  setText(label);
  _label->setText(label);
  _busy = busy;
  _onPressed = std::move(onPressed);
  // An empty action disables the button, and a disabled QAbstractButton emits no clicked. Being
  // busy does not disable it: busy only swaps the mark and label for the spinner.
  setEnabled(static_cast<bool>(_onPressed));
  // changeEvent runs applyState only when the enabled state actually flips. This call covers a
  // label or busy change with no flip.
  applyState();
}

void GoogleButton::applyState() {
  _mark->setVisible(!_busy);
  _label->setVisible(!_busy);
  _spinner->setVisible(_busy);
  QPalette palette = _label->palette();
  // The disabled label colour comes from the button's own palette. The PaletteChange branch in
  // changeEvent re-runs this, so the colour follows palette updates.
  palette.setColor(QPalette::WindowText, isEnabled() ? QColor::fromRgba(kContent)
                                                     : this->palette().color(QPalette::Disabled, QPalette::Text));
  _label->setPalette(palette);
  setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void GoogleButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The spinner stands alone in the middle, outside the row.
  _spinner->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
}

void GoogleButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  // Only focus that came from the keyboard shows its layer.
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
}

void GoogleButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  _keyboardFocus = false;
  update();
}

void GoogleButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Keeps the label colour and cursor in step with an enable change made from outside configure,
  // or with a new palette.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) applyState();
}

void GoogleButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void GoogleButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void GoogleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The white face and its border stay as they are when the button is disabled.
  const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(kBorder), 1));
  p.setBrush(QColor(Qt::white));
  p.drawRoundedRect(face, kRadius - 0.5, kRadius - 0.5);
  // hasFocus is checked as well, so a stale flag alone never draws the layer.
  const bool focusShown = _keyboardFocus && hasFocus();
  // A disabled button gets no layer at all, whatever its hover or focus state.
  if (isEnabled() && (isDown() || _hovered || focusShown)) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(QColor::fromRgba(kContent), isDown() || focusShown ? kPressOpacity : kHoverOpacity));
    p.drawRoundedRect(face, kRadius - 0.5, kRadius - 0.5);
  }
}

OrLine::OrLine(const QString& label, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("orLine"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto line = [this] {
    auto* widget = new QWidget(this);
    widget->setFixedHeight(1);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The line is drawn by filling this 1-pixel-high widget with its Window palette colour, which
    // is set just below.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kLine));
    widget->setPalette(palette);
    return widget;
  };
  _leading = line();
  _trailing = line();
  _label = new QLabel(label, this);
  _label->setObjectName(QStringLiteral("orLabel"));
  QFont f = _label->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  _label->setFont(f);
  QPalette palette = _label->palette();
  palette.setColor(QPalette::WindowText, brand::whiteAt(0.7));
  _label->setPalette(palette);
  // With zero spacing in the row, these 14-pixel margins alone make the gap between the label and
  // each line.
  _label->setContentsMargins(14, 0, 14, 0);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Equal stretch factors of 1 split the width the label leaves evenly between the two lines.
  // AlignVCenter centres each 1-pixel line on the label's height.
  row->addWidget(_leading, 1, Qt::AlignVCenter);
  row->addWidget(_label, 0);
  row->addWidget(_trailing, 1, Qt::AlignVCenter);
}

}  // namespace orvessa
