#include "host/tavrel_window.h"

#include "host/native_extensions.h"

TavrelWindow::TavrelWindow(const tavrel::EngineProject& project) : project_(project) {}

TavrelWindow::~TavrelWindow() { view_controller_.reset(); }

bool TavrelWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;

  const RECT frame = ClientRect();
  view_controller_ =
      std::make_unique<tavrel::TavrelViewController>(frame.right - frame.left, frame.bottom - frame.top, project_);
  if (view_controller_->engine() == nullptr || view_controller_->view() == nullptr) return false;

  RegisterNativeExtensions(*view_controller_->engine());
  AttachContentWindow(static_cast<HWND>(view_controller_->view()->GetNativeWindow()));

  // The window stays hidden until the engine has something to show, so the user never sees an
  // empty frame.
  view_controller_->engine()->SetNextFrameCallback([window = this]() { window->ShowNormal(); });
  view_controller_->ForceRedraw();
  return true;
}

void TavrelWindow::BeforeDestroy() {
  // reset() clears the field before the controller goes, so messages sent while the engine
  // stops reach the base handler only.
  view_controller_.reset();
  Win32Window::BeforeDestroy();
}

LRESULT TavrelWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (view_controller_) {
    intptr_t result = 0;
    if (view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam, &result)) return result;
  }
  if (message == WM_FONTCHANGE && view_controller_) {
    // A controller whose creation failed has no engine to ask.
    if (tavrel::TavrelEngine* engine = view_controller_->engine()) engine->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}
