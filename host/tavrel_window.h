#pragma once
// The program's main window: a Win32Window whose content is the UI engine's view.

#include <memory>

#include "host/win32_window.h"
#include "tavrel/embedding/tavrel_view_controller.h"

class TavrelWindow : public Win32Window {
 public:
  explicit TavrelWindow(const tavrel::EngineProject& project);
  ~TavrelWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool AfterCreate() override;
  void BeforeDestroy() override;

 private:
  tavrel::EngineProject _project;
  std::unique_ptr<tavrel::TavrelViewController> _viewController;
};
