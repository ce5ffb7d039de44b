/*
 * Lays out and paints wrapped text itself with QTextLayout, so that its lines are lineHeight()
 * apart. layOut is the one place lines are positioned: heightForWidth, sizeHint, lineCount and
 * paintEvent each call it on a fresh layout, so measured size and painting agree. It also scans
 * every glyph's ink bounds, and the height and the paint offset come from the ink's top and bottom
 * wherever those pass beyond the lines.
 */
#include "tavrel/ui/controls/line_height_label.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>
#include <limits>

namespace tavrel {

LineHeightLabel::LineHeightLabel(const QString& text, qreal lineHeightFactor, QWidget* parent)
    : QLabel(text, parent), _factor(lineHeightFactor) {
  setWordWrap(true);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

qreal LineHeightLabel::lineHeight() const {
  const int pixels = font().pixelSize();
  // A font given in points reports a pixel size of -1, so QFontInfo supplies the size it resolved
  // to.
  return _factor * (pixels > 0 ? pixels : QFontInfo(font()).pixelSize());
}

LineHeightLabel::Extent LineHeightLabel::layOut(QTextLayout& layout, qreal width) const {
  QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
  // Breaks at word boundaries, or inside a word too long for the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setText(text());
  layout.setFont(font());
  layout.setTextOption(option);
  const qreal height = lineHeight();
  Extent extent;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The baseline divides the line as ascent and descent divide the font's natural line.
    const qreal natural = line.ascent() + line.descent();
    // With a line height of 38.4, ascent 30 and descent 10, the baseline lies 28.8 into the line,
    // so the first line is placed at 28.8 - 30 = -1.2.
    const qreal baseline = natural > 0 ? height * line.ascent() / natural : 0;
    line.setPosition(QPointF(0, extent.lines * height + baseline - line.ascent()));
    ++extent.lines;
  }
  layout.endLayout();
  // Starting from the lines' bottom and a top of 0, the extent can only grow past the lines, never
  // shrink within them.
  extent.inkBottom = extent.lines * height;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QRectF ink = font.boundingRect(glyphs[i]);
      // Spaces and other glyphs without ink have empty bounds and are skipped.
      if (ink.isEmpty()) continue;
      // Positions are baselines in layout coordinates and ink.top() is negative above the
      // baseline, so the sum is the glyph's top in the layout.
      extent.inkTop = std::min(extent.inkTop, positions[i].y() + ink.top());
      extent.inkBottom = std::max(extent.inkBottom, positions[i].y() + ink.bottom());
    }
  }
  return extent;
}

qreal LineHeightLabel::extentHeight(const Extent& extent) const { return extent.inkBottom - extent.inkTop; }

int LineHeightLabel::lineCount(int width) const {
  QTextLayout layout;
  // The text gets the width less the horizontal contents margins.
  return layOut(layout, width - contentsMargins().left() - contentsMargins().right()).lines;
}

int LineHeightLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  QTextLayout layout;
  const Extent extent = layOut(layout, width - margins.left() - margins.right());
  // Two lines of 38.4 with no ink beyond them give ceil(76.8) = 77, plus the vertical margins.
  return qCeil(extentHeight(extent)) + margins.top() + margins.bottom();
}

QSize LineHeightLabel::sizeHint() const {
  // As wide as the text on one line.
  QTextLayout layout;
  // A width far beyond any text leaves only explicit line breaks, so each line's natural width is
  // measured unwrapped.
  layOut(layout, std::numeric_limits<int>::max() / 4.0);
  qreal width = 0;
  for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
  const QMargins margins = contentsMargins();
  const int total = qCeil(width) + margins.left() + margins.right();
  // The height is the one the text takes at that width.
  return QSize(total, heightForWidth(total));
}

QSize LineHeightLabel::minimumSizeHint() const {
  // As narrow as its longest word...
  QTextLayout layout;
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setText(text());
  layout.setFont(font());
  layout.setTextOption(option);
  qreal width = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A zero width puts one word on each line, so the widest line is the longest word.
    line.setLineWidth(0);
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  const QMargins margins = contentsMargins();
  // As high as on one line, like a QLabel: how high it grows when narrow is for heightForWidth.
  return QSize(qCeil(width) + margins.left() + margins.right(), sizeHint().height());
}

void LineHeightLabel::paintEvent(QPaintEvent*) {
  const QRect area = contentsRect();
  QTextLayout layout;
  const Extent extent = layOut(layout, area.width());
  QPainter painter(this);
  // The pen takes the foreground role's colour for the enabled or disabled state.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  // Shifting down by -inkTop moves ink that rises above the first line inside the contents rect.
  layout.draw(&painter, QPointF(area.left(), area.top() - extent.inkTop));
}

}  // namespace tavrel
