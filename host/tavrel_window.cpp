#include "host/tavrel_window.h"

#include "host/native_extensions.h"

TavrelWindow::TavrelWindow(const tavrel::EngineProject& project) : _project(project) {}

TavrelWindow::~TavrelWindow() { _viewController.reset(); }

bool TavrelWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;

  const RECT frame = ClientRect();
  _viewController =
      std::make_unique<tavrel::TavrelViewController>(frame.right - frame.left, frame.bottom - frame.top, _project);
  if (_viewController->engine() == nullptr || _viewController->view() == nullptr) return false;

  RegisterNativeExtensions(*_viewController->engine());
  AttachContentWindow(static_cast<HWND>(_viewController->view()->GetNativeWindow()));

  // The window stays hidden until the engine has something to show, so the user never sees an
  // empty frame.
  _viewController->engine()->SetNextFrameCallback([window = this]() { window->ShowNormal(); });
  _viewController->ForceRedraw();
  return true;
}

void TavrelWindow::BeforeDestroy() {
  // reset() clears the field before the controller goes, so messages sent while the engine
  // stops reach the base handler only.
  _viewController.reset();
  Win32Window::BeforeDestroy();
}

LRESULT TavrelWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (_viewController) {
    intptr_t result = 0;
    if (_viewController->HandleTopLevelWindowProc(window, message, wparam, lparam, &result)) return result;
  }
  if (message == WM_FONTCHANGE && _viewController) {
    // A controller whose creation failed has no engine to ask.
    if (tavrel::TavrelEngine* engine = _viewController->engine()) engine->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}
