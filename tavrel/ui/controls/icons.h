#pragma once
// Icons drawn with QPainter, in one colour, into a given square.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <functional>

class QPainter;

namespace tavrel {

// Paints an icon into `box` in `color`.
using IconPainter = std::function<void(QPainter* painter, const QRectF& box, const QColor& color)>;

// The standard refresh icon (a circular arrow, clockwise) on a 24 x 24 grid.
QPainterPath refreshIconPath();
// Paints the refresh icon scaled into `box`.
void paintRefreshIcon(QPainter* painter, const QRectF& box, const QColor& color);
// An IconPainter for the refresh icon.
IconPainter refreshIcon();
// The standard back arrow (pointing to the leading edge) on a 24 x 24 grid, for left to right.
QPainterPath backArrowIconPath();
// Paints the back arrow scaled into `box`, mirrored for right to left so it points to the
// leading edge.
void paintBackArrowIcon(QPainter* painter, const QRectF& box, const QColor& color, Qt::LayoutDirection direction);
// An IconPainter for the back arrow; it follows the layout direction of the widget it paints on.
IconPainter backArrowIcon();
// The outlined calendar (a page with two rings on its top band), on a 24 x 24 grid.
QPainterPath calendarIconPath();
IconPainter calendarIcon();
// A chevron pointing left or right (previous / next in a left-to-right layout), on a 24 x 24 grid.
QPainterPath chevronIconPath(bool pointsRight);
IconPainter chevronIcon(bool pointsRight);
// The small filled triangle of a drop-down, pointing down, or up while the list is open.
QPainterPath dropDownIconPath(bool up);
IconPainter dropDownIcon(bool up);
// The expand chevron (open or close a section) on a 24 x 24 grid: a stroked open angle pointing down, or up when `up`.
QPainterPath expandIconPath(bool up);
// An IconPainter for the chevron pointing down, or up when `up`.
IconPainter expandIcon(bool up);
// The check mark on a 24 x 24 grid.
QPainterPath checkIconPath();
// An IconPainter for the check mark.
IconPainter checkIcon();
// An IconPainter drawing the SVG file at `path`, tinted in the given colour (missing file: nothing).
IconPainter svgIcon(const QString& path);
// The SVG file at `path` rendered into a `pixels`-square image, every pixel replaced by `color`
// at the drawing's coverage (source-in). A null image when the file cannot be read.
QImage renderTintedSvg(const QString& path, const QColor& color, int pixels);

}  // namespace tavrel
