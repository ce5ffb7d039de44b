/*
 * Turns the widget's text into a QR code and paints it with every module snapped to whole device
 * pixels. Changing the text or the level re-encodes through encode(), which leaves _code null for
 * empty or oversized text. Side, margin and colours only schedule a repaint. paintEvent sizes the
 * modules from the painter's device transform and fills each horizontal run of dark modules as one
 * rectangle.
 */
#include "tavrel/ui/qr_code/qr_code_view.h"

#include <QPainter>
#include <cmath>
#include <cstdint>
#include <qrcodegen/qrcodegen.hpp>
#include <vector>

namespace tavrel {

namespace {

// Maps the widget's level to the library's; the return after the switch only serves a value
// outside the four enumerators.
qrcodegen::QrCode::Ecc ecc(QrCodeView::ErrorCorrection level) {
  switch (level) {
    case QrCodeView::ErrorCorrection::low:
      return qrcodegen::QrCode::Ecc::LOW;
    case QrCodeView::ErrorCorrection::medium:
      return qrcodegen::QrCode::Ecc::MEDIUM;
    case QrCodeView::ErrorCorrection::quartile:
      return qrcodegen::QrCode::Ecc::QUARTILE;
    case QrCodeView::ErrorCorrection::high:
      return qrcodegen::QrCode::Ecc::HIGH;
  }
  return qrcodegen::QrCode::Ecc::LOW;
}

}  // namespace

// Encodes in the constructor, so isValid() and moduleCount() are right before the first paint.
QrCodeView::QrCodeView(const QString& data, QWidget* parent) : QWidget(parent), _data(data) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(_side, _side);
  setAttribute(Qt::WA_NoSystemBackground);
  encode();
}

QrCodeView::~QrCodeView() = default;

void QrCodeView::setData(const QString& data) {
  if (data == _data) return;
  _data = data;
  encode();
}

void QrCodeView::setErrorCorrection(ErrorCorrection level) {
  if (level == _level) return;
  _level = level;
  encode();
}

void QrCodeView::setSide(int side) {
  _side = std::max(1, side);
  setFixedSize(_side, _side);
  update();
}

void QrCodeView::setMargin(qreal margin) {
  _margin = std::max<qreal>(0, margin);
  update();
}

void QrCodeView::setForeground(const QColor& color) {
  _foreground = color;
  update();
}

void QrCodeView::setBackground(std::optional<QColor> color) {
  _background = color;
  update();
}

int QrCodeView::moduleCount() const { return _code ? _code->getSize() : 0; }
int QrCodeView::version() const { return _code ? _code->getVersion() : 0; }

QSize QrCodeView::sizeHint() const { return {_side, _side}; }

void QrCodeView::encode() {
  // Cleared first, so empty text or a failed encoding leaves the view invalid rather than showing
  // the previous code.
  _code.reset();
  if (!_data.isEmpty()) {
    const QByteArray bytes = _data.toUtf8();
    try {
      // The level asked for, not raised to a stronger one that would also fit.
      // Numeric and alphanumeric texts take their compact modes; anything else is its bytes
      // (all of them, a zero byte included).
      std::vector<qrcodegen::QrSegment> segments;
      // The library's checks and makeSegments read a C string and stop at the first zero byte, so
      // text containing one takes the byte path to keep its tail.
      if (!bytes.contains('\0') && (qrcodegen::QrSegment::isNumeric(bytes.constData()) ||
                                    qrcodegen::QrSegment::isAlphanumeric(bytes.constData()))) {
        segments = qrcodegen::QrSegment::makeSegments(bytes.constData());
      } else {
        segments.push_back(qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend())));
      }
      // The full version range lets the library pick the smallest version that fits; -1 leaves the
      // choice of mask to it.
      _code = std::make_unique<qrcodegen::QrCode>(qrcodegen::QrCode::encodeSegments(
          segments, ecc(_level), qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false));
    } catch (const qrcodegen::data_too_long&) {
      _code.reset();
    }
  }
  update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (_background) p.fillRect(rect(), *_background);
  if (!_code) return;
  // Laid out in device pixels: the painter's full transform says how many there are per
  // logical pixel and where this widget's corner falls.
  const QTransform toDevice = p.deviceTransform();
  bool invertible = false;
  const QTransform toLogical = toDevice.inverted(&invertible);
  if (!invertible) return;
  // Device pixels per logical pixel along x, which stays right under rotation too; for example, 2
  // at a device pixel ratio of 2.
  const double scale = std::hypot(toDevice.m11(), toDevice.m12());
  const QPointF corner = toDevice.map(QPointF(0, 0));
  const int originX = static_cast<int>(std::lround(corner.x()));
  const int originY = static_cast<int>(std::lround(corner.y()));
  // The epsilons absorb float error, so 200 × 1.5 gives 300 device pixels rather than 299, and a
  // margin of 10 × 1.5 gives 15 rather than 16.
  const int sideDevice = static_cast<int>(std::floor(_side * scale + 1e-6));
  const int marginDevice = static_cast<int>(std::ceil(_margin * scale - 1e-6));
  const int n = _code->getSize();
  // Example: side 200 at ratio 1, margin 10, version 1 (21 modules) gives (200 − 20) / 21 = 8
  // pixels per module, 168 in all. The offset of (200 − 168) / 2 = 16 then centres them.
  const int module = std::max(1, (sideDevice - 2 * marginDevice) / n);
  const int offset = std::max(0, (sideDevice - module * n) / 2);

  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  for (int y = 0; y < n; ++y) {
    int x = 0;
    while (x < n) {
      if (!_code->getModule(x, y)) {
        ++x;
        continue;
      }
      // One rectangle per run of dark modules in a row.
      int end = x;
      while (end < n && _code->getModule(end, y)) ++end;
      // Built in device pixels and mapped back to logical ones, so each fill lands exactly on
      // pixel edges.
      const QRectF run(originX + offset + x * module, originY + offset + y * module, (end - x) * module, module);
      p.fillRect(toLogical.mapRect(run), _foreground);
      x = end;
    }
  }
}

}  // namespace tavrel
