#include "tavrel/ui/controls/icons.h"

#include <QCache>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>
#include <numbers>

namespace tavrel {

namespace {

// Paints a path drawn on the 24 x 24 grid, scaled into `box`.
void paintGridPath(QPainter* painter, const QRectF& box, const QColor& color, const QPainterPath& path) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(box.topLeft());
  painter->scale(box.width() / 24.0, box.height() / 24.0);
  painter->fillPath(path, color);
  painter->restore();
}

}  // namespace

QPainterPath refreshIconPath() {
  // A ring of radius 7 around the centre of the grid, open for 60 degrees at the upper right,
  // with the arrowhead at the upper end of the opening pointing clockwise into it.
  constexpr double kCentre = 12, kRadius = 7, kStroke = 2;
  constexpr double kHeadAngle = 45, kSweep = 300;
  QPainterPath arc;
  const QRectF ring(kCentre - kRadius, kCentre - kRadius, 2 * kRadius, 2 * kRadius);
  arc.arcMoveTo(ring, kHeadAngle);
  arc.arcTo(ring, kHeadAngle, kSweep);
  QPainterPathStroker stroker;
  stroker.setWidth(kStroke);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath icon = stroker.createStroke(arc);

  const double a = kHeadAngle * std::numbers::pi / 180;
  const QPointF at(kCentre + kRadius * std::cos(a), kCentre - kRadius * std::sin(a));
  const QPointF outward(std::cos(a), -std::sin(a));  // screen coordinates, y down
  const QPointF clockwise(std::sin(a), std::cos(a));
  QPainterPath head;
  head.moveTo(at + outward * 3.5);
  head.lineTo(at + clockwise * 4.5);
  head.lineTo(at - outward * 3.5);
  head.closeSubpath();
  icon = icon.united(head);
  icon.setFillRule(Qt::WindingFill);
  return icon;
}

void paintRefreshIcon(QPainter* painter, const QRectF& box, const QColor& color) {
  static const QPainterPath path = refreshIconPath();
  paintGridPath(painter, box, color, path);
}

IconPainter refreshIcon() { return &paintRefreshIcon; }

QPainterPath backArrowIconPath() {
  // A shaft across the grid and two arms meeting at its leading end in a right angle.
  constexpr double kStroke = 2;
  QPainterPath lines;
  lines.moveTo(20, 12);
  lines.lineTo(5.5, 12);
  lines.moveTo(12, 5);
  lines.lineTo(5, 12);
  lines.lineTo(12, 19);
  QPainterPathStroker stroker;
  stroker.setWidth(kStroke);
  stroker.setCapStyle(Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  QPainterPath icon = stroker.createStroke(lines).simplified();
  icon.setFillRule(Qt::WindingFill);
  return icon;
}

void paintBackArrowIcon(QPainter* painter, const QRectF& box, const QColor& color, Qt::LayoutDirection direction) {
  static const QPainterPath path = backArrowIconPath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(box.topLeft());
  painter->scale(box.width() / 24.0, box.height() / 24.0);
  if (direction == Qt::RightToLeft) {
    painter->translate(24, 0);
    painter->scale(-1, 1);
  }
  painter->fillPath(path, color);
  painter->restore();
}

IconPainter backArrowIcon() {
  return [](QPainter* painter, const QRectF& box, const QColor& color) {
    // The painter's device is the widget being painted, also while it is grabbed or rendered.
    const auto* widget = dynamic_cast<const QWidget*>(painter->device());
    paintBackArrowIcon(painter, box, color, widget ? widget->layoutDirection() : Qt::LeftToRight);
  };
}

namespace {

IconPainter gridIcon(QPainterPath path) {
  return [path = std::move(path)](QPainter* painter, const QRectF& box, const QColor& color) {
    paintGridPath(painter, box, color, path);
  };
}

}  // namespace

QPainterPath calendarIconPath() {
  // A page 18 x 17 with a stroke of 2 under a solid top band, and two rings standing up from it.
  QPainterPath page;
  page.addRoundedRect(QRectF(3, 4, 18, 17), 2, 2);
  QPainterPath inner;
  inner.addRect(QRectF(5, 10, 14, 9));
  QPainterPath icon = page.subtracted(inner);
  QPainterPath rings;
  rings.addRoundedRect(QRectF(6.5, 2, 2, 5), 1, 1);
  rings.addRoundedRect(QRectF(15.5, 2, 2, 5), 1, 1);
  // The boolean operations give the fill rule their result needs.
  return icon.united(rings);
}

IconPainter calendarIcon() { return gridIcon(calendarIconPath()); }

QPainterPath chevronIconPath(bool pointsRight) {
  // Two strokes of width 2 meeting at the tip, 12 high.
  QPainterPath line;
  if (pointsRight) {
    line.moveTo(9, 6);
    line.lineTo(15, 12);
    line.lineTo(9, 18);
  } else {
    line.moveTo(15, 6);
    line.lineTo(9, 12);
    line.lineTo(15, 18);
  }
  QPainterPathStroker stroker;
  stroker.setWidth(2);
  stroker.setCapStyle(Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  QPainterPath icon = stroker.createStroke(line);
  icon.setFillRule(Qt::WindingFill);
  return icon;
}

IconPainter chevronIcon(bool pointsRight) { return gridIcon(chevronIconPath(pointsRight)); }

QPainterPath dropDownIconPath(bool up) {
  QPainterPath icon;
  if (up) {
    icon.moveTo(7, 14);
    icon.lineTo(12, 9);
    icon.lineTo(17, 14);
  } else {
    icon.moveTo(7, 10);
    icon.lineTo(12, 15);
    icon.lineTo(17, 10);
  }
  icon.closeSubpath();
  return icon;
}

IconPainter dropDownIcon(bool up) { return gridIcon(dropDownIconPath(up)); }

namespace {

// A polyline on the 24 grid, stroked 2 wide with round ends and joins, as a fillable path.
QPainterPath strokedLine(std::initializer_list<QPointF> points) {
  QPainterPath line;
  bool first = true;
  for (const QPointF& point : points) {
    if (first) {
      line.moveTo(point);
      first = false;
    } else {
      line.lineTo(point);
    }
  }
  QPainterPathStroker stroker;
  stroker.setWidth(2);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath path = stroker.createStroke(line);
  path.setFillRule(Qt::WindingFill);
  return path;
}

}  // namespace

QPainterPath expandIconPath(bool up) {
  if (up) return strokedLine({{7, 14.5}, {12, 9.5}, {17, 14.5}});
  return strokedLine({{7, 9.5}, {12, 14.5}, {17, 9.5}});
}

IconPainter expandIcon(bool up) {
  static const QPainterPath down = expandIconPath(false);
  static const QPainterPath upward = expandIconPath(true);
  return gridIcon(up ? upward : down);
}

QPainterPath checkIconPath() { return strokedLine({{5.5, 12.5}, {10, 17}, {18.5, 7.5}}); }

IconPainter checkIcon() {
  static const QPainterPath check = checkIconPath();
  return gridIcon(check);
}

QImage renderTintedSvg(const QString& path, const QColor& color, int pixels) {
  if (pixels <= 0 || path.isEmpty() || !QFileInfo::exists(path)) return {};
  // Parsed drawings are kept: the same few icons are painted again on every repaint.
  static QCache<QString, QSvgRenderer> renderers(64);
  QSvgRenderer* renderer = renderers.object(path);
  if (!renderer) {
    auto fresh = std::make_unique<QSvgRenderer>(path);
    if (!fresh->isValid()) return {};
    renderer = fresh.get();
    renderers.insert(path, fresh.release());
  }
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  renderer->render(&p, QRectF(0, 0, pixels, pixels));
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), color);
  p.end();
  return image;
}

IconPainter svgIcon(const QString& path) {
  return [path](QPainter* painter, const QRectF& box, const QColor& color) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(std::max(box.width(), box.height()) * dpr));
    const QImage image = renderTintedSvg(path, color, pixels);
    if (!image.isNull()) painter->drawImage(box, image);
  };
}

}  // namespace tavrel
