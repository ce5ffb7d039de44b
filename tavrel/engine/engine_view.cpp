/*
 * Widget that the engine paints. Each paint fills it with the window palette and then tells the
 * engine a frame was presented. Its direct child widgets are kept at the view's full size. An
 * event filter on its top-level window turns activation, deactivation and hiding into the engine's
 * lifecycleChanged signal, and the filter moves when the view is re-parented.
 */
#include "tavrel/engine/engine_view.h"

#include <QEvent>
#include <QPainter>

#include "tavrel/engine/engine.h"

namespace tavrel::engine {

EngineView::EngineView(Engine* engine) : _engine(engine) {
  setObjectName(QStringLiteral("tavrel-view"));
  // Each paint fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  watchWindow();
}

void EngineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // The engine is told only after the fill, so the next-frame callback follows a finished frame.
  _engine->notifyFrame();
}

void EngineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QObject* child : children()) {
    // Child widgets that are windows of their own keep their geometry; every other direct child
    // widget covers the whole view.
    if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
      widget->setGeometry(rect());
    }
  }
}

void EngineView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new parent can mean a new top-level window, so the filter is moved.
  if (event->type() == QEvent::ParentChange) watchWindow();
}

void EngineView::watchWindow() {
  // Before the view has a parent, window() is the view itself, so the view filters its own events.
  QWidget* top = window();
  if (top == _watchedWindow) return;
  // The old window's filter is removed so one window never reports for a view that left it.
  if (_watchedWindow != nullptr) _watchedWindow->removeEventFilter(this);
  _watchedWindow = top;
  top->installEventFilter(this);
}

bool EngineView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow) {
    switch (event->type()) {
      case QEvent::WindowActivate:
        Q_EMIT _engine->lifecycleChanged(AppLifecycle::resumed);
        break;
      case QEvent::WindowDeactivate:
        Q_EMIT _engine->lifecycleChanged(AppLifecycle::inactive);
        break;
      case QEvent::Hide:
        Q_EMIT _engine->lifecycleChanged(AppLifecycle::hidden);
        break;
      default:
        break;
    }
  }
  // The switch only emits signals; the event always goes on to the base class, which does not
  // consume it.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavrel::engine
