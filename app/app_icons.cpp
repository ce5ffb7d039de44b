/*
 * Draws a named SVG icon as a fixed-size square widget, tinted with one colour. assetFile resolves
 * the file, through the running engine first and then a folder set by tests. render rasterises and
 * tints it, and paintEvent re-renders at the screen's pixel density on every paint.
 */
#include "app/app_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

#include "tavrel/engine/app_context.h"
#include "tavrel/ui/controls/icons.h"

namespace orvessa {
namespace {

// Empty until setAssetRootForTesting sets it; while empty, assetFile skips this fallback.
QString& testAssetRoot() {
  static QString root;
  return root;
}

// Rounds up and clamps negatives: 23.2 gives 24, -5 gives 0.
int pixelSide(double size) { return static_cast<int>(std::ceil(std::max(0.0, size))); }

}  // namespace

AppIcon::AppIcon(QString iconName, std::optional<QColor> color, double size, QWidget* parent)
    : QWidget(parent), _iconName(std::move(iconName)), _color(color), _size(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  // A fixed size keeps layouts from stretching or squeezing the icon.
  setFixedSize(pixelSide(_size), pixelSide(_size));
}

void AppIcon::setIconName(const QString& iconName) {
  _iconName = iconName;
  update();
}

void AppIcon::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}

void AppIcon::setIconSize(double size) {
  _size = size;
  setFixedSize(pixelSide(_size), pixelSide(_size));
  update();
}

QColor AppIcon::effectiveColor() const { return _color.value_or(QColor::fromRgba(kDefaultColor)); }

QSize AppIcon::sizeHint() const { return {pixelSide(_size), pixelSide(_size)}; }

// Returns the first path that exists, trying the engine's assets before the test folder.
QString AppIcon::assetFile(const QString& iconName) {
  const QString asset = QStringLiteral("assets/icons/") + iconName + QStringLiteral(".svg");
  if (const tavrel::AppContext* context = tavrel::AppContext::current()) {
    const QString path = context->assetPath(asset);
    if (QFileInfo::exists(path)) return path;
  }
  if (!testAssetRoot().isEmpty()) {
    const QString path = QDir(testAssetRoot()).filePath(asset);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

void AppIcon::setAssetRootForTesting(const QString& folder) { testAssetRoot() = folder; }

QImage AppIcon::render(const QString& iconName, const QColor& color, int pixels) {
  return tavrel::renderTintedSvg(assetFile(iconName), color, pixels);
}

void AppIcon::paintEvent(QPaintEvent*) {
  // A missing asset leaves the box empty; the layout around it keeps its size.
  const qreal dpr = devicePixelRatioF();
  // Example: size 24 at ratio 1.5 renders 36 pixels, drawn back into a 24 × 24 logical box so it
  // stays sharp.
  const QImage image = render(_iconName, effectiveColor(), static_cast<int>(std::ceil(_size * dpr)));
  if (image.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(0, 0, _size, _size), image);
}

}  // namespace orvessa
