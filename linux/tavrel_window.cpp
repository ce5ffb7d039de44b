/*
 * Builds the Linux main window. Create makes the engine's view controller, registers the native
 * extensions and embeds the engine's widget to fill the window. The window is shown only from the
 * engine's first-frame callback, which also emits shownAfterFirstFrame.
 */
#include "linux/tavrel_window.h"

#include <QVBoxLayout>

#include "linux/register_extensions.h"

namespace orvessa::runner {

TavrelWindow::TavrelWindow(const tavrel::EngineProject& project) : _project(project) {}

TavrelWindow::~TavrelWindow() {
  // The engine, and the application with it, stops before the window goes.
  _viewController.reset();
}

bool TavrelWindow::Create(const QString& title, QSize size) {
  setWindowTitle(title);
  resize(size);
  const qreal ratio = devicePixelRatioF();
  // The controller takes device pixels: at a ratio of 2, 1280 by 720 becomes 2560 by 1440.
  _viewController = std::make_unique<tavrel::TavrelViewController>(qRound(size.width() * ratio),
                                                                    qRound(size.height() * ratio), _project);
  if (_viewController->engine() == nullptr || _viewController->view() == nullptr) {
    // Dropping the failed controller leaves nothing for the destructor to stop.
    _viewController.reset();
    return false;
  }
  RegisterNativeExtensions(_viewController->engine()->engine());
  auto* view = static_cast<QWidget*>(_viewController->view()->GetNativeWindow());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  view->setFocus();
  _viewController->engine()->SetNextFrameCallback([this] {
    showNormal();
    Q_EMIT shownAfterFirstFrame();
  });
  _viewController->ForceRedraw();
  return true;
}

}  // namespace orvessa::runner
