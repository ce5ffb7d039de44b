/*
 * OutlinedField paints an outlined box whose label rests inside it and floats onto the top edge,
 * with an error and counter line under it; subclasses hand it a content widget through setContent.
 * TextField places a frameless line editor in the box. TapField covers the whole box with an
 * invisible button and paints the value or placeholder itself. Focus changes seen by the event
 * filter, and text changes, call stateChanged, which animates _float between 0 (resting) and 1
 * (floating). paintEvent derives the label's size and place from _float and cuts a matching notch
 * in the outline. Colours come from resolvedLook, which fills every unset FieldLook entry from the
 * current palette.
 */
#include "tavrel/ui/controls/text_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVariantAnimation>
#include <limits>

namespace tavrel {
namespace {

// The floating label stands centred on the box's top edge, so half of its line lies above the box.
constexpr int kLabelOverhang = 8;
// The content line's height, centred vertically in the box.
constexpr int kTextLineHeight = 24;
constexpr int kSupportingGap = 4;
constexpr int kSupportingHeight = 16;
constexpr int kTrailingGap = 12;
// Space left open in the top edge on either side of the floating label.
constexpr qreal kNotchPadding = 4;
constexpr qreal kDefaultRadius = 4;

// Scales the existing alpha, so a half-transparent colour at 0.12 ends at 0.06.
QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// Blends each channel, alpha included: t = 0 gives a, 1 gives b, and 0.5 between black and white
// gives mid grey.
QColor lerp(const QColor& a, const QColor& b, qreal t) {
  const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

// The line editor: frameless and transparent inside the box; Enter stops here, since only a
// screen's own button submits anything.
class Editor : public QLineEdit {
 public:
  explicit Editor(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QLineEdit::keyPressEvent(event);
    // The base class runs first; accepting Return afterwards keeps it from travelling on to parent
    // widgets.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
  }
};

// The invisible button over a TapField's box: takes the clicks, the focus and the accessible
// press; the field paints everything.
class TapArea : public QAbstractButton {
 public:
  explicit TapArea(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Paints nothing: the field draws the box, the text and the label.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

OutlinedField::OutlinedField(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _floatAnimation(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _floatAnimation->setDuration(kLabelFloatMs);
  _floatAnimation->setEasingCurve(QEasingCurve::OutCubic);
  // Each animation step stores the progress and repaints.
  connect(_floatAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _float = value.toReal();
    update();
  });
}

void OutlinedField::setLabel(const QString& label) {
  _label = label;
  // The label doubles as the content's accessible name.
  if (_content) _content->setAccessibleName(label);
  update();
}

void OutlinedField::setLook(const FieldLook& look) {
  _look = look;
  if (_content) {
    QPalette palette = _content->palette();
    const FieldLook resolved = resolvedLook();
    // resolvedLook always fills text, so the dereference has a value.
    palette.setColor(QPalette::Text, *resolved.text);
    // A transparent base lets the field's own painting show behind the content.
    palette.setColor(QPalette::Base, Qt::transparent);
    _content->setPalette(palette);
  }
  update();
}

FieldLook OutlinedField::resolvedLook() const {
  FieldLook look = _look;
  const QPalette& p = palette();
  if (!look.border) look.border = p.color(QPalette::Mid);
  if (!look.focusedBorder) look.focusedBorder = p.color(QPalette::Highlight);
  if (!look.label) look.label = p.color(QPalette::PlaceholderText);
  if (!look.focusedLabel) look.focusedLabel = p.color(QPalette::Highlight);
  if (!look.text) look.text = p.color(QPalette::Text);
  // placeholder and supporting copy the label colour resolved just above, so label must be
  // resolved first.
  if (!look.placeholder) look.placeholder = look.label;
  if (!look.error) look.error = p.color(QPalette::BrightText);
  if (!look.supporting) look.supporting = look.label;
  if (!look.cornerRadius) look.cornerRadius = kDefaultRadius;
  return look;
}

void OutlinedField::setErrorText(const QString& text) {
  if (text == _errorText) return;
  _errorText = text;
  if (_content) _content->setAccessibleDescription(text);
  // The size hint grows by the supporting line when an error appears, so the layout is asked
  // again.
  updateGeometry();
  update();
}

void OutlinedField::setTrailing(QWidget* widget) {
  if (widget == _trailing) return;
  // The previous trailing widget is deleted; the new one becomes a shown child of the field.
  delete _trailing;
  _trailing = widget;
  if (widget) {
    widget->setParent(this);
    widget->show();
  }
  placeChildren();
}

void OutlinedField::setContent(QWidget* content) {
  // setContent is called once from a subclass constructor. The filter watches the content's focus,
  // the focus proxy sends the field's focus into the content, and setLook applies the text colour.
  _content = content;
  content->installEventFilter(this);
  content->setAccessibleName(_label);
  setFocusProxy(content);
  setLook(_look);
  // The first state is set directly, with no animation from a resting label.
  _float = labelFloats() ? 1 : 0;
  placeChildren();
}

bool OutlinedField::focused() const { return _content && _content->hasFocus(); }

bool OutlinedField::labelFloats() const { return focused() || hasValue(); }

QColor OutlinedField::borderColor() const {
  const FieldLook look = resolvedLook();
  // When disabled, the outline is the active text colour at 12% alpha.
  if (!isEnabled()) return withAlpha(palette().color(QPalette::Active, QPalette::Text), 0.12);
  // An error colours the outline ahead of focus.
  if (!_errorText.isEmpty()) return *look.error;
  return focused() ? *look.focusedBorder : *look.border;
}

QColor OutlinedField::labelColor() const {
  const FieldLook look = resolvedLook();
  if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::Text);
  if (!_errorText.isEmpty()) return *look.error;
  return focused() ? *look.focusedLabel : *look.label;
}

// The box starts kLabelOverhang down, so the upper half of a floating label still lies inside the
// widget.
QRect OutlinedField::boxRect() const { return QRect(0, kLabelOverhang, width(), kBoxHeight); }

QSize OutlinedField::sizeHint() const {
  const bool supporting = !_errorText.isEmpty() || !supportingText().isEmpty();
  // The supporting line adds 4 + 16 = 20 pixels of height, whether it carries an error, a counter
  // or both.
  return {200, kLabelOverhang + kBoxHeight + (supporting ? kSupportingGap + kSupportingHeight : 0)};
}

// The narrowest width leaves 24 pixels inside the side padding.
QSize OutlinedField::minimumSizeHint() const { return {2 * kSidePadding + 24, sizeHint().height()}; }

void OutlinedField::stateChanged() {
  const qreal target = labelFloats() ? 1 : 0;
  // A hidden field jumps straight to the new state, since no motion would be seen.
  if (!isVisible()) {
    _floatAnimation->stop();
    _float = target;
  } else if (target != _float && (_floatAnimation->state() != QAbstractAnimation::Running ||
                                  _floatAnimation->endValue().toReal() != target)) {
    // A restart happens only when the target differs and no run is already heading there; starting
    // from the current _float lets a reversal mid-way continue smoothly.
    _floatAnimation->stop();
    _floatAnimation->setStartValue(_float);
    _floatAnimation->setEndValue(target);
    _floatAnimation->start();
  }
  // The counter may appear or vanish with the text, so the height is asked again.
  updateGeometry();
  update();
}

QFont OutlinedField::textFont() const {
  QFont f = font();
  f.setPixelSize(kTextPixels);
  return f;
}

QFont OutlinedField::labelFont(qreal pixels) const {
  QFont f = font();
  // Rounded and kept at least 1, because a pixel size must be positive.
  f.setPixelSize(std::max(1, qRound(pixels)));
  return f;
}

void OutlinedField::placeChildren() {
  const QRect box = boxRect();
  int trailingSpace = 0;
  if (_trailing) {
    // The trailing widget is capped at half the box width and the full box height.
    const QSize size = _trailing->sizeHint().boundedTo(QSize(box.width() / 2, box.height()));
    // Anchored kTrailingGap from the box's right edge in left-to-right terms, then mirrored by
    // visualRect; the +1 makes up for QRect::right() being width minus 1.
    const QRect place(box.right() - kTrailingGap - size.width() + 1, box.top() + (box.height() - size.height()) / 2,
                      size.width(), size.height());
    _trailing->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
    // How much narrower the text becomes beyond its normal side padding: the widget, the gap and 8
    // more pixels, less the padding already reserved.
    trailingSpace = size.width() + kTrailingGap - kSidePadding + 8;
  }
  if (!_content) return;
  if (qobject_cast<QAbstractButton*>(_content) && !qobject_cast<QLineEdit*>(_content)) {
    // A tap area covers the whole box, trailing widget included.
    _content->setGeometry(box);
    // Raised above the trailing widget, so the button receives every click in the box.
    _content->raise();
    return;
  }
  if (auto* editor = qobject_cast<QLineEdit*>(_content)) {
    // The text starts at the field's leading edge whatever its own direction, as the label does.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    editor->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
  }
  // A kTextLineHeight-tall strip, centred vertically, between the side paddings and clear of the
  // trailing space.
  const QRect text(box.left() + kSidePadding, box.top() + (box.height() - kTextLineHeight) / 2,
                   std::max(0, box.width() - 2 * kSidePadding - trailingSpace), kTextLineHeight);
  _content->setGeometry(QStyle::visualRect(layoutDirection(), rect(), text));
}

void OutlinedField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void OutlinedField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::LayoutDirectionChange:
      placeChildren();
      break;
    case QEvent::PaletteChange:
      // Reapplying the look picks up a new palette's text colour.
      setLook(_look);
      break;
    case QEvent::FontChange:
      // The content keeps the field's font family at kTextPixels.
      if (_content) _content->setFont(textFont());
      update();
      break;
    case QEvent::EnabledChange:
      update();
      break;
    default:
      break;
  }
}

bool OutlinedField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _content && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    stateChanged();
  }
  // The filter only observes; it never consumes an event.
  return QWidget::eventFilter(watched, event);
}

void OutlinedField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Text alignment below is logical: leading and trailing follow this direction.
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const FieldLook look = resolvedLook();
  const QRectF box = QRectF(boxRect());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The outline is 2 pixels wide when focused and enabled, else 1.
  const qreal lineWidth = focused() && isEnabled() ? 2 : 1;

  // The label's size and place, part-way between resting and floating while it moves.
  const qreal labelPixels = kTextPixels + (kFloatingLabelPixels - kTextPixels) * _float;
  // For example, at _float 0.5 the label size is midway between kTextPixels and
  // kFloatingLabelPixels, and its centre is midway between the box's centre and its top edge.
  const QFont labelF = labelFont(labelPixels);
  const QFontMetricsF fm(labelF);
  const qreal maxLabelWidth = std::max<qreal>(0, box.width() - 2 * kSidePadding);
  // The label is elided to the box's width inside the side paddings.
  const QString shownLabel = fm.elidedText(_label, Qt::ElideRight, maxLabelWidth);
  const qreal labelWidth = fm.horizontalAdvance(shownLabel);
  const qreal restingCentre = box.center().y();
  const qreal labelCentre = restingCentre + (box.top() - restingCentre) * _float;
  QRectF labelRect(box.left() + kSidePadding, labelCentre - fm.height() / 2, labelWidth, fm.height());
  // Right-to-left, the label is anchored to the trailing side padding.
  if (rtl) labelRect.moveRight(box.right() - kSidePadding);

  // The outline, with a gap in the top edge behind a floating label.
  p.save();
  if (!_label.isEmpty() && _float > 0) {
    // The gap widens with the float, from 0 to kNotchPadding on each side, and spans the stroke's
    // thickness around the top edge.
    QRectF notch = labelRect.adjusted(-kNotchPadding * _float, 0, kNotchPadding * _float, 0);
    notch.setTop(box.top() - lineWidth);
    notch.setBottom(box.top() + lineWidth);
    QPainterPath clip;
    clip.addRect(QRectF(rect()));
    QPainterPath gap;
    gap.addRect(notch);
    // The whole widget is drawable except the notch.
    p.setClipPath(clip.subtracted(gap));
  }
  const qreal radius = *look.cornerRadius;
  p.setPen(QPen(borderColor(), lineWidth));
  p.setBrush(Qt::NoBrush);
  const qreal inset = lineWidth / 2;
  // Insetting by half the pen width keeps the stroke inside the box.
  p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
  p.restore();

  if (!_label.isEmpty()) {
    p.setFont(labelF);
    // While it moves, the label blends from the resting colour toward its current colour; at
    // either end, with an error or when disabled, labelColor is used directly.
    p.setPen(_float > 0 && _float < 1 && _errorText.isEmpty() && isEnabled() ? lerp(*look.label, labelColor(), _float)
                                                                             : labelColor());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::TextDontClip | Qt::AlignLeading | Qt::TextSingleLine, shownLabel);
  }

  // The lines under the box: the error at the leading end, the counter at the trailing end.
  const QString counter = supportingText();
  if (_errorText.isEmpty() && counter.isEmpty()) return;
  QFont small = font();
  small.setPixelSize(kSupportingPixels);
  p.setFont(small);
  const QRect line(kSidePadding, kLabelOverhang + kBoxHeight + kSupportingGap, width() - 2 * kSidePadding,
                   kSupportingHeight);
  const QFontMetrics sm(small);
  // The counter's width plus 8 pixels is taken from the error's line, so the two never overlap.
  const int counterWidth = counter.isEmpty() ? 0 : sm.horizontalAdvance(counter) + 8;
  if (!counter.isEmpty()) {
    p.setPen(isEnabled() ? *look.supporting : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), line),
               Qt::AlignVCenter | Qt::TextDontClip | Qt::AlignTrailing, counter);
  }
  if (!_errorText.isEmpty()) {
    p.setPen(*look.error);
    const QRect errorLine = line.adjusted(0, 0, -counterWidth, 0);
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), errorLine),
               Qt::AlignVCenter | Qt::TextDontClip | Qt::AlignLeading,
               sm.elidedText(_errorText, Qt::ElideRight, errorLine.width()));
  }
}

TextField::TextField(const QString& label, QWidget* parent) : OutlinedField(label, parent), _editor(new Editor(this)) {
  _editor->setFont(textFont());
  // A line editor cuts at 32767 units unless told otherwise; without a maximum there is none.
  _editor->setMaxLength(std::numeric_limits<int>::max());
  // Each text change updates the float and the counter before the signal goes out.
  connect(_editor, &QLineEdit::textChanged, this, [this](const QString& text) {
    stateChanged();
    Q_EMIT textChanged(text);
  });
  setContent(_editor);
}

QString TextField::text() const { return _editor->text(); }

void TextField::setText(const QString& text) { _editor->setText(text); }

void TextField::setInputKind(InputKind kind) {
  // The kind is stored, so setObscured can rebuild the hints from it.
  _kind = kind;
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (kind) {
    case InputKind::plain:
      break;
    case InputKind::email:
      hints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
      break;
    case InputKind::phone:
      hints = Qt::ImhDialableCharactersOnly;
      break;
    case InputKind::number:
      hints = Qt::ImhDigitsOnly | Qt::ImhPreferNumbers;
      break;
  }
  // Obscured input adds the hidden and sensitive hints to whatever the kind asks for.
  if (isObscured()) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  _editor->setInputMethodHints(hints);
}

void TextField::setObscured(bool obscured) {
  _editor->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  setInputKind(_kind);
}

bool TextField::isObscured() const { return _editor->echoMode() == QLineEdit::Password; }

void TextField::setReadOnly(bool readOnly) { _editor->setReadOnly(readOnly); }

bool TextField::isReadOnly() const { return _editor->isReadOnly(); }

void TextField::setMaxLength(int count) {
  // A negative count becomes 0, which means no limit and no counter.
  _maxLength = std::max(0, count);
  // QLineEdit counts UTF-16 units and cuts longer input, pasted text included.
  _editor->setMaxLength(_maxLength > 0 ? _maxLength : std::numeric_limits<int>::max());
  // The counter line appears or vanishes, so the field relayouts.
  stateChanged();
}

bool TextField::hasValue() const { return !_editor->text().isEmpty(); }

QString TextField::supportingText() const {
  if (_maxLength <= 0) return {};
  // For example, 5 units typed with a limit of 20 gives "5/20"; QString size counts UTF-16 units,
  // as the editor's limit does.
  return QStringLiteral("%1/%2").arg(_editor->text().size()).arg(_maxLength);
}

TapField::TapField(const QString& label, std::function<void()> onTap, QWidget* parent)
    : OutlinedField(label, parent), _button(new TapArea(this)), _onTap(std::move(onTap)) {
  connect(_button, &QAbstractButton::clicked, this, [this] {
    // With no function set, a tap does nothing.
    if (_onTap) _onTap();
  });
  setContent(_button);
}

void TapField::setValue(const QString& value, const QString& placeholder) {
  _value = value;
  _placeholder = placeholder;
  // The button carries the shown text for assistive tools only; it paints nothing.
  _button->setText(shownText());
  _button->setAccessibleDescription(shownText());
  update();
}

QString TapField::shownText() const { return _value.isEmpty() ? _placeholder : _value; }

void TapField::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

void TapField::paintEvent(QPaintEvent* event) {
  // The base draws the outline and the label first; the value is drawn over them.
  OutlinedField::paintEvent(event);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  const FieldLook look = resolvedLook();
  const QRect box = boxRect();
  int trailingSpace = 0;
  // The same trailing allowance as placeChildren, taken from the trailing widget's actual width.
  if (trailing()) trailingSpace = trailing()->width() + kTrailingGap - kSidePadding + 8;
  const QRect text(box.left() + kSidePadding, box.top(), std::max(0, box.width() - 2 * kSidePadding - trailingSpace),
                   box.height());
  QColor colour = _value.isEmpty() ? *look.placeholder : *look.text;
  // When disabled, the disabled text colour replaces both the value and the placeholder colours.
  if (!isEnabled()) colour = palette().color(QPalette::Disabled, QPalette::Text);
  p.setPen(colour);
  p.setFont(textFont());
  const QFontMetrics fm(textFont());
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), text),
             Qt::AlignVCenter | Qt::TextDontClip | Qt::AlignLeading,
             fm.elidedText(shownText(), Qt::ElideRight, text.width()));
}

}  // namespace tavrel
