#pragma once
// A thin separator line, 1 logical pixel thick, in the palette's separator colour (outline
// variant) at a given opacity, optionally inset at its start and its end (which follow the
// layout direction). Horizontal by default; a vertical one spans its height.

#include <QWidget>

namespace tavrel {

class Separator : public QWidget {
  Q_OBJECT

 public:
  explicit Separator(qreal opacity = 1, int indent = 0, int endIndent = 0, Qt::Orientation orientation = Qt::Horizontal,
                     QWidget* parent = nullptr);

  qreal opacity() const { return _opacity; }
  int indent() const { return _indent; }
  int endIndent() const { return _endIndent; }
  // The colour painted now.
  QColor color() const;
  // The line in this widget's coordinates.
  QRect lineRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _opacity;
  int _indent;
  int _endIndent;
  Qt::Orientation _orientation;
};

}  // namespace tavrel
