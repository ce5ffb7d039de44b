#pragma once
// The outlined text field in the Material 3 style: an outlined box whose label sits inside it
// while the field is empty and unfocused and floats into a gap of the top edge otherwise; a
// border colour per state (idle, focused, error, disabled); an optional trailing widget, a
// counter of characters typed against a maximum, and an error line under the box. Follows the
// layout direction: the label, the text and the counter start at the leading edge.
//
// OutlinedField draws the frame; TextField puts a line editor in it, TapField a tappable value
// (a field that opens a picker instead of taking typed text).

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tavrel {

// What the field is for; on the desktop it only sets the input-method hints (a physical
// keyboard can still type any character).
enum class InputKind { plain, email, phone, number };

// Colours and measures of a field; what is unset comes from the palette the theme sets.
struct FieldLook {
  std::optional<QColor> border;         // idle outline (default: the outline colour)
  std::optional<QColor> focusedBorder;  // outline while focused (default: primary)
  std::optional<QColor> label;          // label, idle (default: on-surface-variant)
  std::optional<QColor> focusedLabel;   // label while focused (default: primary)
  std::optional<QColor> text;           // the entered or shown text (default: on-surface)
  std::optional<QColor> placeholder;    // a TapField's text while it shows no value (default: label)
  std::optional<QColor> error;          // outline, label and error line in error (default: error)
  std::optional<QColor> supporting;     // the counter (default: label)
  std::optional<qreal> cornerRadius;    // default 4
};

class OutlinedField : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBoxHeight = 56;
  static constexpr int kSidePadding = 16;
  static constexpr int kTextPixels = 16;
  static constexpr int kFloatingLabelPixels = 12;
  static constexpr int kSupportingPixels = 12;
  static constexpr int kLabelFloatMs = 150;

  void setLabel(const QString& label);
  QString label() const { return _label; }
  void setLook(const FieldLook& look);
  const FieldLook& look() const { return _look; }
  // The look with the palette's defaults filled in, as it is painted now.
  FieldLook resolvedLook() const;

  // A non-empty text puts the field in its error state and shows the text under the box.
  void setErrorText(const QString& text);
  QString errorText() const { return _errorText; }

  // A widget at the trailing end inside the box, vertically centred; the field owns it and a
  // replaced one is deleted (null removes it).
  void setTrailing(QWidget* widget);
  QWidget* trailing() const { return _trailing; }

  // Whether the label stands in the top edge now (the focused or non-empty state).
  bool labelFloats() const;
  // The outline colour for the current state.
  QColor borderColor() const;
  // The label colour for the current state.
  QColor labelColor() const;
  // The box, without the lines under it, in this widget's coordinates.
  QRect boxRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  explicit OutlinedField(const QString& label, QWidget* parent);

  // The widget that takes the focus and sits in the box's text area; set once by subclasses.
  void setContent(QWidget* content);
  QWidget* content() const { return _content; }
  // Whether the field holds a value (the label floats over a value).
  virtual bool hasValue() const = 0;
  // The text under the box at the trailing end (the counter), empty for none.
  virtual QString supportingText() const { return {}; }
  // Subclasses call this when the value or the focus changed.
  void stateChanged();
  // The font of the entered text.
  QFont textFont() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool focused() const;
  void placeChildren();
  QFont labelFont(qreal pixels) const;

  QString _label;
  FieldLook _look;
  QString _errorText;
  QWidget* _content = nullptr;
  QWidget* _trailing = nullptr;
  // 0: the label rests inside the box; 1: it floats in the top edge.
  qreal _float = 0;
  QVariantAnimation* _floatAnimation;
};

// A field that takes typed text. Enter submits nothing: the screen's button does.
class TextField : public OutlinedField {
  Q_OBJECT

 public:
  explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

  void setInputKind(InputKind kind);
  InputKind inputKind() const { return _kind; }
  // Hidden text: every character shown as a dot.
  void setObscured(bool obscured);
  bool isObscured() const;
  // Read-only: the text can be selected and copied but not changed.
  void setReadOnly(bool readOnly);
  bool isReadOnly() const;
  // At most `count` UTF-16 units (0: no limit); longer input, pasted for instance, is cut to its
  // first `count`, and the counter "n/count" shows under the box.
  void setMaxLength(int count);
  int maxLength() const { return _maxLength; }

  // The editor inside the box, for focus, selection and tests.
  QLineEdit* editor() const { return _editor; }

 Q_SIGNALS:
  void textChanged(const QString& text);

 protected:
  bool hasValue() const override;
  QString supportingText() const override;

 private:
  QLineEdit* _editor;
  InputKind _kind = InputKind::plain;
  int _maxLength = 0;
};

// A field that shows a value and runs an action when tapped anywhere on it (or pressed with the
// keyboard); its label always floats, over the value or over a placeholder in the placeholder
// colour.
class TapField : public OutlinedField {
  Q_OBJECT

 public:
  TapField(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

  // Shows `value`, or `placeholder` in the placeholder colour while `value` is empty.
  void setValue(const QString& value, const QString& placeholder = {});
  QString value() const { return _value; }
  QString shownText() const;
  void setOnTap(std::function<void()> onTap);
  // The control that takes clicks, focus and the accessible press.
  QAbstractButton* button() const { return _button; }

 protected:
  bool hasValue() const override { return true; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _button;
  std::function<void()> _onTap;
  QString _value;
  QString _placeholder;
};

}  // namespace tavrel
