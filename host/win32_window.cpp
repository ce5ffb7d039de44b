/*
 * Wraps a Win32 top-level window that scales its requested geometry to the monitor's DPI, keeps
 * one child content window filling the client area and follows the system's dark or light app
 * mode. CreateTopLevel registers the window class once and passes this object as the creation
 * parameter. StaticWindowProc stores that pointer in the window so later messages reach the
 * virtual HandleMessage. Subclasses hook in through AfterCreate and BeforeDestroy, and a file-wide
 * count of window objects decides when the class is unregistered.
 */
#include "host/win32_window.h"

#include <dwmapi.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "host/resource.h"
#include "tavrel/embedding/tavrel_embedding.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"TAVREL_RUNNER_WIN32_WINDOW";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Windows are made and destroyed on the main thread only, so plain values suffice.
int32_t live_window_count = 0;

// Records whether RegisterClassW has already run, so later CreateTopLevel calls skip the
// registration.
struct WindowClassState {
  bool registered = false;
};

WindowClassState& TheWindowClassState() {
  static WindowClassState state;
  return state;
}

void UnregisterWindowClass() noexcept {
  ::UnregisterClassW(kWindowClassName, nullptr);
  // Cleared so that a later CreateTopLevel registers the class again.
  TheWindowClassState().registered = false;
}

// Truncates toward zero: at 144 dpi the scale is 1.5, so 1280 becomes 1920 and an origin of 10
// becomes 15.
int Scale(int value, double scale) noexcept { return static_cast<int>(value * scale); }

struct LibraryDeleter {
  void operator()(HMODULE library) const noexcept { ::FreeLibrary(library); }
};

// Windows 10 before 1703 scales the non-client area only when asked per window; later
// versions and per-monitor v2 do it themselves, and older systems lack the function.
void EnableFullDpiSupportIfAvailable(HWND window) noexcept {
  // The function is looked up at run time, so the program still starts when User32 lacks it; the
  // module is freed when the pointer leaves scope.
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter> user32(::LoadLibraryA("User32.dll"));
  if (user32 == nullptr) return;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(::GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
}

}  // namespace

// Counts window objects, not live window handles; the class is unregistered only when the count is
// back at zero.
Win32Window::Win32Window() { ++live_window_count; }

Win32Window::~Win32Window() {
  --live_window_count;
  DestroyTopLevel();
}

bool Win32Window::CreateTopLevel(const std::wstring& title, const Point& origin, const Size& size) {
  // Any earlier window of this object goes first, so one object owns at most one top-level window.
  DestroyTopLevel();

  WindowClassState& state = TheWindowClassState();
  if (!state.registered) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = StaticWindowProc;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kWindowClassName;
    ::RegisterClassW(&window_class);
    state.registered = true;
  }

  const POINT target_point{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const uint32_t dpi = TavrelDesktopGetDpiForMonitor(reinterpret_cast<intptr_t>(monitor));
  // 96 dpi is scale 1.0; the DPI comes from the monitor nearest the requested origin.
  const double scale = dpi / 96.0;

  // Width and height are the outer size, frame included. Without WS_VISIBLE the window starts
  // hidden. The last argument reaches StaticWindowProc in WM_NCCREATE, which sets _windowHandle
  // before this call returns.
  HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplySystemTheme(window);
  return AfterCreate();
}

void Win32Window::DestroyTopLevel() {
  BeforeDestroy();
  if (_windowHandle != nullptr) {
    ::DestroyWindow(_windowHandle);
    _windowHandle = nullptr;
  }
  if (live_window_count == 0) UnregisterWindowClass();
}

RECT Win32Window::ClientRect() const noexcept {
  RECT frame{};
  ::GetClientRect(_windowHandle, &frame);
  return frame;
}

void Win32Window::AttachContentWindow(HWND content) noexcept {
  // The content becomes a child sized to the whole client area, and WM_SIZE keeps it that size
  // afterwards.
  _contentHandle = content;
  ::SetParent(content, _windowHandle);
  const RECT frame = ClientRect();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(content);
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) noexcept { _quitWhenClosed = quit_when_closed; }

// ShowWindow returns nonzero when the window was already visible, so the first call after creation
// returns false.
bool Win32Window::ShowNormal() noexcept { return ::ShowWindow(_windowHandle, SW_SHOWNORMAL) != 0; }

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first so that a later DestroyTopLevel does not call DestroyWindow on a handle that
      // is already gone.
      _windowHandle = nullptr;
      BeforeDestroy();
      if (live_window_count == 0) UnregisterWindowClass();
      // The quit message makes GetMessageW return 0, which ends the caller's message loop.
      if (_quitWhenClosed) ::PostQuitMessage(0);
      return 0;

    case WM_SIZE: {
      const RECT frame = ClientRect();
      if (_contentHandle != nullptr) {
        ::MoveWindow(_contentHandle, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      // Deactivation too: the engine's view keeps the keyboard focus within this window.
      if (_contentHandle != nullptr) ::SetFocus(_contentHandle);
      return 0;

    case WM_DPICHANGED: {
      // lparam carries the window rectangle the system suggests for the new DPI, and the window is
      // moved and sized to it.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      // Re-reads the app mode from the registry, so the frame can change between dark and light
      // while the program runs.
      ApplySystemTheme(window);
      return 0;

    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // WM_NCCREATE is the only message that carries lpCreateParams. Messages that arrive before it
  // find no stored pointer and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* that = static_cast<Win32Window*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
    EnableFullDpiSupportIfAvailable(window);
    that->_windowHandle = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* that = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return that->HandleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void ApplySystemTheme(HWND window) noexcept {
  // The value is 1 for light and 0 for dark; a missing key or value leaves the frame's setting
  // untouched.
  DWORD light_mode = 0;
  DWORD size = sizeof(light_mode);
  const LSTATUS status =
      ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light_mode, &size);
  if (status != ERROR_SUCCESS) return;
  const BOOL dark_mode = light_mode == 0 ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark_mode, sizeof(dark_mode));
}
