#pragma once
// A wrapping label whose lines are a fixed multiple of the font size apart (a line height of 1.2
// makes each line of 32-pixel text 38.4 high), as design tools and style sheets measure lines. A
// plain QLabel spaces lines by the font's own ascent and descent, which for Noto Sans is 1.36
// times the size. The font's ascent and descent are scaled to fill the line, so the text sits in
// it as it would in its natural line. The label is as high as its lines, unless the ink of a
// script reaches beyond them (Arabic's marks at this spacing): then it grows by that much rather
// than cut the ink off.

#include <QLabel>

class QTextLayout;

namespace tavrel {

class LineHeightLabel : public QLabel {
  Q_OBJECT

 public:
  LineHeightLabel(const QString& text, qreal lineHeightFactor, QWidget* parent = nullptr);

  // The height of one line: the factor times the font's pixel size.
  qreal lineHeight() const;
  // The number of lines the text takes in `width`.
  int lineCount(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Extent {
    int lines = 0;
    qreal inkTop = 0;     // the ink's top, above the first line when negative
    qreal inkBottom = 0;  // the ink's bottom
  };

  // Lays the text out in lines of `width`, the first line's top at 0.
  Extent layOut(QTextLayout& layout, qreal width) const;
  // The height the lines and their ink take, and where the first line starts in it.
  qreal extentHeight(const Extent& extent) const;

  qreal _factor;
};

}  // namespace tavrel
