#pragma once
// A card: a rounded box in the theme's card colour (surface container low), optionally with a
// thin border, holding a column of content.

#include <QColor>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace tavrel {

class Card : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kDefaultRadius = 12;

  explicit Card(QWidget* parent = nullptr);

  // The column the content goes into (no margins, no spacing by default).
  QVBoxLayout* column() const { return _column; }

  // The fill; none follows the theme's card colour.
  void setFill(std::optional<QColor> fill);
  QColor fill() const;
  // A border of `width` in `color`; none draws no border.
  void setBorder(std::optional<QColor> color, qreal width = 1);
  // A border of `width` in the palette's separator colour (outline variant) at `opacity`, so it
  // follows a running theme change.
  void setSeparatorBorder(qreal opacity, qreal width = 1);
  // The border painted now, if any.
  std::optional<QColor> border() const;
  void setCornerRadius(qreal radius);
  qreal cornerRadius() const { return _radius; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
  std::optional<QColor> _fill;
  std::optional<QColor> _border;
  std::optional<qreal> _separatorOpacity;
  qreal _borderWidth = 1;
  qreal _radius = kDefaultRadius;
};

}  // namespace tavrel
