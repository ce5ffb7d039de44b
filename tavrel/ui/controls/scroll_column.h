#pragma once
// A vertically scrolling column, centred across, at most a given width, with margins around it;
// every item takes the column's full width. The page's background shows through.

#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;

namespace tavrel {

class ScrollColumn : public QScrollArea {
  Q_OBJECT

 public:
  explicit ScrollColumn(int maxWidth, QMargins margins = {}, QWidget* parent = nullptr);

  // The column's layout: add items (and spacings) here, top to bottom.
  QVBoxLayout* column() const { return _column; }
  // The widget that holds the items; it is at most maxWidth() wide.
  QWidget* columnWidget() const { return _columnWidget; }
  int maxWidth() const { return _maxWidth; }

  // The space around the column (inside the scrolled area); the column is centred in what remains.
  void setMargins(QMargins margins);
  QMargins margins() const { return _margins; }

 private:
  QVBoxLayout* _column;
  QWidget* _columnWidget;
  QVBoxLayout* _outer;
  int _maxWidth;
  QMargins _margins;
};

}  // namespace tavrel
