#include "linux/tavrel_window.h"

#include <QVBoxLayout>

#include "linux/register_extensions.h"

namespace orvessa::runner {

TavrelWindow::TavrelWindow(const tavrel::EngineProject& project) : project_(project) {}

TavrelWindow::~TavrelWindow() {
  // The engine, and the application with it, stops before the window goes.
  view_controller_.reset();
}

bool TavrelWindow::Create(const QString& title, QSize size) {
  setWindowTitle(title);
  resize(size);
  const qreal ratio = devicePixelRatioF();
  view_controller_ = std::make_unique<tavrel::TavrelViewController>(qRound(size.width() * ratio),
                                                                    qRound(size.height() * ratio), project_);
  if (view_controller_->engine() == nullptr || view_controller_->view() == nullptr) {
    view_controller_.reset();
    return false;
  }
  RegisterNativeExtensions(view_controller_->engine()->engine());
  auto* view = static_cast<QWidget*>(view_controller_->view()->GetNativeWindow());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  view->setFocus();
  view_controller_->engine()->SetNextFrameCallback([this] {
    showNormal();
    Q_EMIT shownAfterFirstFrame();
  });
  view_controller_->ForceRedraw();
  return true;
}

}  // namespace orvessa::runner
