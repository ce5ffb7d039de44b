#pragma once
// The outlined and the filled button, painted from a look (every colour and measure the caller
// may set; what it leaves unset comes from the palette, which the theme sets). Stadium corners
// unless a radius is given.

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace tavrel {

struct ButtonLook {
  std::optional<QColor> fill;         // the button's background
  std::optional<QColor> label;        // the label's colour
  std::optional<QColor> border;       // the outline's colour
  std::optional<qreal> borderWidth;   // 0 draws no outline
  std::optional<qreal> cornerRadius;  // none: half the height (stadium)
  std::optional<int> labelWeight;     // QFont::Weight value
  std::optional<qreal> verticalPadding;
  std::optional<qreal> horizontalPadding;
  std::optional<qreal> minHeight;       // default 40
  std::optional<QColor> disabledFill;   // default: the fill
  std::optional<QColor> disabledLabel;  // default: the palette's disabled button text
};

// The common painting of both kinds; not used directly.
class MaterialButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kMinHeight = 40;

  void setLook(const ButtonLook& look);
  const ButtonLook& look() const { return _look; }
  // The look with the theme's defaults filled in, as it is painted now.
  ButtonLook resolvedLook() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  MaterialButton(const QString& text, QWidget* parent);
  virtual ButtonLook defaults() const = 0;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont labelFont() const;
  ButtonLook _look;
  bool _hovered = false;
};

// Transparent with a 1-wide outline in the outline colour (palette Mid), label primary (Highlight).
class OutlinedButton : public MaterialButton {
  Q_OBJECT

 public:
  explicit OutlinedButton(const QString& text = {}, QWidget* parent = nullptr);

 protected:
  ButtonLook defaults() const override;
};

// Filled with primary (palette Button), label on-primary (ButtonText), no outline.
class FilledButton : public MaterialButton {
  Q_OBJECT

 public:
  explicit FilledButton(const QString& text = {}, QWidget* parent = nullptr);

 protected:
  ButtonLook defaults() const override;
};

// Transparent without an outline, label primary (Highlight); 12 of inner space at either side.
class TextButton : public MaterialButton {
  Q_OBJECT

 public:
  explicit TextButton(const QString& text = {}, QWidget* parent = nullptr);

 protected:
  ButtonLook defaults() const override;
};

}  // namespace tavrel
