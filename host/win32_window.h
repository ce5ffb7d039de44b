#pragma once
// The host's top-level window: one child content window filling the client area, the window
// frame following Windows' dark or light app mode, and the quit message when it is destroyed.

#include <windows.h>

#include <string>

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the hidden window; origin and size are in 96-dpi units and scaled to the monitor.
  // True when the window exists and AfterCreate agreed.
  [[nodiscard]] bool CreateTopLevel(const std::wstring& title, const Point& origin, const Size& size);

  // Tears the window down; the class goes when no window object is left.
  void DestroyTopLevel();

  // The client rectangle of the top-level window.
  [[nodiscard]] RECT ClientRect() const noexcept;

  // Makes `content` the child that fills the client area and has the focus.
  void AttachContentWindow(HWND content) noexcept;

  void SetQuitWhenClosed(bool quit_when_closed) noexcept;

  // Shows the window normal; true when it was visible before.
  bool ShowNormal() noexcept;

  // The top-level window, or null while there is none.
  [[nodiscard]] HWND GetHandle() const noexcept { return _windowHandle; }

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  // Runs at the end of CreateTopLevel; false makes the creation fail.
  virtual bool AfterCreate();
  // Runs first whenever the window goes away.
  virtual void BeforeDestroy();

 private:
  static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  bool _quitWhenClosed = false;
  HWND _windowHandle = nullptr;
  HWND _contentHandle = nullptr;
};

// Sets the frame's dark mode from "AppsUseLightTheme"; leaves it alone when that cannot be read.
void ApplySystemTheme(HWND window) noexcept;
