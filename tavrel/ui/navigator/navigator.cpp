#include "tavrel/ui/navigator/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QShortcut>
#include <QVariantAnimation>
#include <algorithm>

#include "tavrel/ui/controls/icons.h"

namespace tavrel {

namespace {

constexpr double kEnterScale = 0.85;
constexpr double kBelowScale = 1.05;
// The share of the transition during which the incoming page fades in.
constexpr double kFadeShare = 0.25;

// Material's standard curve: fast out, slow in.
QEasingCurve fastOutSlowIn() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
  return curve;
}

void drawScaled(QPainter& p, const QPixmap& shot, const QRectF& area, double scale, double opacity) {
  if (shot.isNull() || opacity <= 0) return;
  p.save();
  p.setOpacity(opacity);
  p.translate(area.center());
  p.scale(scale, scale);
  p.translate(-area.center());
  p.drawPixmap(area, shot, QRectF(QPointF(0, 0), QSizeF(shot.size())));
  p.restore();
}

}  // namespace

// Paints the two pages' pictures while a transition runs and takes the input meanwhile, so
// nothing is clicked on a page that is still moving.
class Navigator::Overlay : public QWidget {
 public:
  explicit Overlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

  void set(QPixmap below, QPixmap above) {
    _below = std::move(below);
    _above = std::move(above);
  }
  void clear() { set({}, {}); }
  // 0: only the page underneath, as it was; 1: the page on top fully in.
  void setProgress(double t) {
    _t = t;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    static const QEasingCurve curve = fastOutSlowIn();
    const double eased = curve.valueForProgress(std::clamp(_t, 0.0, 1.0));
    const QRectF area(rect());
    drawScaled(p, _below, area, 1.0 + (kBelowScale - 1.0) * eased, 1.0);
    drawScaled(p, _above, area, kEnterScale + (1.0 - kEnterScale) * eased, std::clamp(_t / kFadeShare, 0.0, 1.0));
  }
  // Swallow the input while the pages move.
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}

 private:
  QPixmap _below;
  QPixmap _above;
  double _t = 0;
};

Navigator::Navigator(QWidget* home, QWidget* parent)
    : QWidget(parent),
      _overlay(new Overlay(this)),
      _transition(new QVariantAnimation(this)),
      _escape(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
  _transition->setDuration(kTransitionMs);
  _transition->setEasingCurve(QEasingCurve::Linear);
  connect(_transition, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _overlay->setProgress(value.toDouble()); });
  connect(_transition, &QVariantAnimation::finished, this, &Navigator::transitionEnded);
  _escape->setContext(Qt::WidgetWithChildrenShortcut);
  _escape->setEnabled(false);
  connect(_escape, &QShortcut::activated, this, &Navigator::pop);
  if (home) setHome(home);
}

void Navigator::setHome(QWidget* home) {
  if (home == this->home()) return;
  if (!_pages.isEmpty()) {
    QWidget* old = _pages.takeFirst();
    _focus.remove(old);
    close(old);
  }
  if (!home) return;
  home->setParent(this);
  home->setGeometry(rect());
  _pages.prepend(home);
  home->setVisible(_pages.size() == 1 && !isTransitioning());
  _overlay->raise();
}

bool Navigator::isTransitioning() const { return _transition->state() == QAbstractAnimation::Running; }

void Navigator::finishTransition() {
  if (isTransitioning()) _transition->setCurrentTime(_transition->duration());
}

void Navigator::push(QWidget* page) {
  if (!page) return;
  finishTransition();
  QWidget* below = top();
  page->setParent(this);
  page->setGeometry(rect());
  _pages.append(page);
  _escape->setEnabled(canPop());
  if (!below || !isVisible()) {
    if (below) below->hide();
    page->show();
    Q_EMIT pushed(page);
    return;
  }
  rememberFocus(below);
  QPixmap belowShot = below->grab();
  page->show();
  page->raise();
  QPixmap aboveShot = page->grab();
  below->hide();
  page->hide();
  startTransition(std::move(belowShot), std::move(aboveShot), true);
  Q_EMIT pushed(page);
}

void Navigator::pop() {
  if (!canPop()) return;
  finishTransition();
  QWidget* leaving = _pages.takeLast();
  QWidget* below = top();
  _escape->setEnabled(canPop());
  below->setGeometry(rect());
  _focus.remove(leaving);
  if (!isVisible()) {
    close(leaving);
    below->show();
    Q_EMIT popped();
    return;
  }
  QPixmap aboveShot = leaving->grab();
  below->show();
  QPixmap belowShot = below->grab();
  below->hide();
  close(leaving);
  startTransition(std::move(belowShot), std::move(aboveShot), false);
  Q_EMIT popped();
}

void Navigator::close(QWidget* page) {
  // Deleted once control is back in the event loop: the page's own button may be what closed
  // it, and it must not be deleted in the middle of its click.
  page->hide();
  page->deleteLater();
}

void Navigator::startTransition(QPixmap below, QPixmap above, bool forward) {
  _overlay->set(std::move(below), std::move(above));
  _overlay->setGeometry(rect());
  _overlay->setProgress(forward ? 0.0 : 1.0);
  _overlay->show();
  _overlay->raise();
  _overlay->setFocus();
  _transition->setStartValue(forward ? 0.0 : 1.0);
  _transition->setEndValue(forward ? 1.0 : 0.0);
  _transition->start();
}

void Navigator::transitionEnded() {
  _overlay->hide();
  _overlay->clear();
  if (QWidget* page = top()) {
    page->show();
    focusPage(page);
  }
}

void Navigator::rememberFocus(QWidget* page) {
  QWidget* focused = QApplication::focusWidget();
  if (focused && page->isAncestorOf(focused)) _focus.insert(page, focused);
}

void Navigator::focusPage(QWidget* page) {
  // Back on a page: where its focus was; a new page: the page itself, so Escape reaches here.
  const QPointer<QWidget> earlier = _focus.take(page);
  if (earlier && earlier->isVisible()) {
    earlier->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (page->focusPolicy() == Qt::NoFocus) page->setFocusPolicy(Qt::ClickFocus);
  page->setFocus(Qt::OtherFocusReason);
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QWidget* page : std::as_const(_pages)) page->setGeometry(rect());
  _overlay->setGeometry(rect());
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return navigator;
  }
  return nullptr;
}

BackButton::BackButton(QWidget* parent) : IconButton(backArrowIcon(), label(), parent) {
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (Navigator* navigator = Navigator::of(this)) navigator->pop();
  });
}

QString BackButton::label() {
  // The toolkit's translations carry this text for their own file dialog.
  return QCoreApplication::translate("QFileDialog", "Back");
}

}  // namespace tavrel
