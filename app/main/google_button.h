#pragma once
// The sign-in screen's Google elements: the button in the look of the identity provider's own
// sign-in buttons (white face, dark label, the four-colour G), the "or" separator line under it,
// and the G mark itself, drawn from four outlines of our own.

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPainter;

namespace tavrel {
class CircularProgress;
}

namespace orvessa {

// Draws the four-colour G, defined in a 24 x 24 box, scaled by the width it is given (the height
// is not consulted, so the mark keeps its proportions in any area).
class GoogleGPainter {
 public:
  struct Part {
    QPainterPath outline;
    QColor color;
  };
  // Blue (right side and crossbar), green (lower arc), yellow (left arc), red (upper arc), in the
  // order they are filled.
  static const std::array<Part, 4>& parts();

  void paint(QPainter* canvas, const QSizeF& size) const;
};

// The G mark in an area of 20 x 20.
class GoogleMark : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSide = 20;

  explicit GoogleMark(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// 54 high and as wide as it is given: the mark, a gap of 12 and the label, centred, or only a
// spinner while busy. Without a press action it is disabled and keeps its face and shadow.
class GoogleButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kHeight = 54;
  static constexpr QRgb kContent = 0xFF1F1F1F;
  static constexpr QRgb kBorder = 0xFFE8E8E8;
  static constexpr QRgb kShadow = 0x26000000;
  static constexpr qreal kRadius = 16;

  GoogleButton(const QString& label, bool busy, std::function<void()> onPressed, QWidget* parent = nullptr);

  // The configuration-change step.
  void configure(const QString& label, bool busy, std::function<void()> onPressed);
  bool isBusy() const { return _busy; }

  GoogleMark* mark() const { return _mark; }
  QLabel* labelWidget() const { return _label; }
  tavrel::CircularProgress* spinner() const { return _spinner; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyState();

  bool _busy = false;
  bool _hovered = false;
  bool _keyboardFocus = false;
  std::function<void()> _onPressed;
  GoogleMark* _mark;
  QLabel* _label;
  tavrel::CircularProgress* _spinner;
};

// A line, the label, and a second line across the full width; the lines share what the label
// leaves in equal parts.
class OrLine : public QWidget {
  Q_OBJECT

 public:
  static constexpr QRgb kLine = 0x33FFFFFF;

  explicit OrLine(const QString& label, QWidget* parent = nullptr);

  QLabel* labelWidget() const { return _label; }
  QWidget* leadingLine() const { return _leading; }
  QWidget* trailingLine() const { return _trailing; }

 private:
  QLabel* _label;
  QWidget* _leading;
  QWidget* _trailing;
};

}  // namespace orvessa
