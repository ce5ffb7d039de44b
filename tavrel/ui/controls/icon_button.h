#pragma once
// A round icon button: a 48 x 48 target with a 24 x 24 icon, a hover/press layer in the icon's
// colour, and a tooltip.

#include <QAbstractButton>
#include <QColor>
#include <optional>

#include "tavrel/ui/controls/icons.h"

namespace tavrel {

class IconButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kTarget = 48;
  static constexpr int kIconSize = 24;

  explicit IconButton(IconPainter icon, const QString& tooltip = {}, QWidget* parent = nullptr);

  void setIcon(IconPainter icon);
  // The icon's colour; none follows the palette's on-surface-variant (WindowText) colour.
  void setColor(std::optional<QColor> color);
  QColor color() const;
  void setIconSize(int size);
  int iconSize() const { return _iconSize; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  IconPainter _icon;
  std::optional<QColor> _color;
  int _iconSize = kIconSize;
  bool _hovered = false;
};

}  // namespace tavrel
