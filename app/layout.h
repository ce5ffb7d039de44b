#pragma once
// The width rules of the main frame, its pages and the administrator console, and HoverFill,
// the tappable box that tints itself when selected or under the mouse.
//
// The "context" of a rule is the widget that asks; the view width is the width of its top-level
// window (the engine's view). Each rule also takes the width directly.

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace orvessa {

class AppLayout {
 public:
  AppLayout() = delete;

  static constexpr double kWideFrom = 900;
  static constexpr double kPageMaxWidth = 1120;

  // The logical width of the view that `context` is shown in.
  static double viewWidth(const QWidget* context);

  // At least 900 wide.
  static bool isWide(const QWidget* context) { return isWide(viewWidth(context)); }
  static bool isWide(double width);
  // 22 below 600, 20 below 1400, else 18.
  static double navIcon(const QWidget* context) { return navIcon(viewWidth(context)); }
  static double navIcon(double width);
  // 20 below 600, else 18.
  static double tileIcon(const QWidget* context) { return tileIcon(viewWidth(context)); }
  static double tileIcon(double width);
  // Side padding of a page: 28 when wide, 16 when not.
  static double pagePad(const QWidget* context) { return pagePad(viewWidth(context)); }
  static double pagePad(double width);
  // Vertical gap between sections: 24 when wide, 16 when not.
  static double sectionGap(const QWidget* context) { return sectionGap(viewWidth(context)); }
  static double sectionGap(double width);

  // A new widget holding `child` at most 1120 wide, at the top centre of the space it gets.
  static QWidget* page(QWidget* child, QWidget* parent = nullptr);
};

// Tells a widget whenever the width of the view it is shown in changes: its top-level window was
// resized, or the widget was moved into another window. The callback runs before the window
// lays out its children for the new size, so what it changes is laid out at once.
class ViewWidthWatcher : public QObject {
  Q_OBJECT

 public:
  // Watches for `widget` (also the parent).
  ViewWidthWatcher(QWidget* widget, std::function<void()> onChange);

  // The view width last seen.
  double width() const { return _width; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void check();

  QWidget* _widget;
  QPointer<QWidget> _window;
  std::function<void()> _onChange;
  double _width;
};

// A box with corner radius 14 around `child` (inside `padding`) that runs `onTap` when tapped
// anywhere inside its rounded shape, shows the hand cursor, and tints itself by `selected`, the
// mouse hovering over it and the theme's brightness; a change of tint fades over 160 ms.
class HoverFill : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFadeMs = 160;
  static constexpr qreal kRadius = 14;

  HoverFill(QWidget* child, std::function<void()> onTap, bool selected, QMargins padding, QWidget* parent = nullptr);

  // The configuration-change step: a rebuilt caller hands new values; the hover flag stays.
  // The box owns its child; a new child replaces (and deletes) the old one.
  void setChild(QWidget* child);
  void setOnTap(std::function<void()> onTap);
  void setSelected(bool selected);
  void setPadding(QMargins padding);

  QWidget* child() const { return _child; }
  // Runs onTap, as a tap does (the keyboard and assistive tools use it too).
  void tap();
  bool selected() const { return _selected; }
  bool hovered() const { return _hovered; }
  // The tint painted now (part-way through a fade while one runs).
  QColor fillColor() const { return _fill; }
  // The fill of the table for the given state.
  static QColor fillFor(bool selected, bool hovered, bool dark);
  // The running fade (tests drive it to its end).
  QVariantAnimation* fadeAnimation() const { return _fade; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool inBox(QPointF point) const;
  void retint();

  QWidget* _child = nullptr;
  std::function<void()> _onTap;
  bool _selected;
  bool _hovered = false;
  bool _pressed = false;
  QColor _fill;
  QVariantAnimation* _fade;
};

}  // namespace orvessa
