#pragma once
// A QR code of a text, drawn as square modules in one colour on a transparent (or given)
// background. Every module covers a whole number of device pixels, so the code stays crisp at
// any device pixel ratio; the spare pixels go to the margin around it.

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

namespace qrcodegen {
class QrCode;
}

namespace tavrel {

class QrCodeView : public QWidget {
  Q_OBJECT

 public:
  enum class ErrorCorrection { low, medium, quartile, high };

  static constexpr int kDefaultSide = 200;
  // The narrow quiet zone around the modules, in logical pixels.
  static constexpr qreal kDefaultMargin = 10;

  // The code of `data` (its UTF-8 bytes), the smallest version that holds it, level L.
  explicit QrCodeView(const QString& data = {}, QWidget* parent = nullptr);
  ~QrCodeView() override;

  void setData(const QString& data);
  QString data() const { return _data; }
  void setErrorCorrection(ErrorCorrection level);
  ErrorCorrection errorCorrection() const { return _level; }
  // The side of the square in logical pixels (a fixed size).
  void setSide(int side);
  int side() const { return _side; }
  void setMargin(qreal margin);
  qreal margin() const { return _margin; }
  // The modules' colour (black by default) and the background (none: transparent).
  void setForeground(const QColor& color);
  QColor foreground() const { return _foreground; }
  void setBackground(std::optional<QColor> color);

  // False when the text does not fit any QR code (nothing is drawn then).
  bool isValid() const { return _code != nullptr; }
  // Modules per side (21 for version 1, ... 177 for version 40), 0 when invalid.
  int moduleCount() const;
  int version() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void encode();

  QString _data;
  ErrorCorrection _level = ErrorCorrection::low;
  int _side = kDefaultSide;
  qreal _margin = kDefaultMargin;
  QColor _foreground = Qt::black;
  std::optional<QColor> _background;
  std::unique_ptr<qrcodegen::QrCode> _code;
};

}  // namespace tavrel
