#pragma once
// The indeterminate circular progress indicator: a rotating arc (primary colour by default).

#include <QColor>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace tavrel {

class CircularProgress : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 36;
  static constexpr qreal kStroke = 4;

  explicit CircularProgress(QWidget* parent = nullptr);

  void setColor(std::optional<QColor> color);
  QColor color() const;
  // The arc's width (4 unless set).
  void setStrokeWidth(qreal width);
  qreal strokeWidth() const { return _stroke; }
  QSize sizeHint() const override;
  QVariantAnimation* animation() const { return _spin; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<QColor> _color;
  qreal _stroke = kStroke;
  QVariantAnimation* _spin;
};

}  // namespace tavrel
