// Drives the host's window classes in this process, with the stand-in engine beside the
// program and its "data" folder.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/launch_arguments.h"
#include "host/tavrel_window.h"
#include "host/win32_window.h"
#include "tavrel/standin_win32/standin_record.h"
#include "tests/host/host_test.h"

namespace {

using host_test::Count;
using host_test::Find;
using host_test::Lines;

constexpr wchar_t kClassName[] = L"TAVREL_RUNNER_WIN32_WINDOW";
std::wstring log_path;

// Rereads the whole file on each call, so a check made right after a message sees the records that
// message wrote.
std::vector<std::string> Log() { return Lines(host_test::ReadFile(log_path)); }
// Each case deletes the log first so Find and Count see only its own records.
void ClearLog() { ::DeleteFileW(log_path.c_str()); }

void SetClaim(const char* claim) { ::SetEnvironmentVariableA("TAVREL_STANDIN_HANDLE", claim); }

// Runs this thread's message loop until done() holds or the timeout passes; done() is checked
// before each round, so an already-true condition returns at once, and the 5 ms sleep keeps the
// wait from spinning. Returns false only on timeout.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 15000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!done()) {
    if (::GetTickCount64() > deadline) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(5);
  }
  return true;
}

// Looks the class up in the executable's module, reporting whether it is registered at this moment
// rather than whether any window exists.
bool ClassRegistered() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  return ::GetClassInfoExW(::GetModuleHandleW(nullptr), kClassName, &window_class) != 0;
}

// The engine's content view is the child of this class; the result is null when the window has
// none.
HWND ContentOf(HWND window) { return ::FindWindowExW(window, nullptr, L"TavrelStandinView", nullptr); }

// A main window as the program makes it, shown after its first frame.
struct ShownWindow {
  // Members initialize in declaration order, so the window object exists before the constructor
  // body creates its top-level window.
  TavrelWindow window{tavrel::EngineProject(L"data")};
  HWND handle = nullptr;
  HWND content = nullptr;
  bool created = false;

  ShownWindow() {
    created = window.CreateTopLevel(L"Orvessa", {10, 10}, {640, 480});
    handle = window.GetHandle();
    content = ContentOf(handle);
    PumpUntil([] { return Find(Log(), "after_callback") >= 0; });
  }
};

// Builds a byte string from explicit byte values, used for expected UTF-8 output.
std::string Utf8(std::initializer_list<unsigned> bytes) {
  std::string out;
  for (unsigned b : bytes) out += static_cast<char>(b);
  return out;
}

void WideToUtf8Cases() {
  struct Row {
    const char* name;
    std::wstring input;
    bool null;
    std::string expected;
  };
  const std::wstring pair = {0xD83D, 0xDE00};
  const std::string pair_utf8 = Utf8({0xF0, 0x9F, 0x98, 0x80});
  // The first 32766 units are 'x', so the pair's high surrogate is unit 32767 and its low
  // surrogate unit 32768, split by the 32767-unit cut; the 'y' tail brings the total to 40000.
  std::wstring high_at_limit = std::wstring(32766, L'x') + pair + std::wstring(40000 - 32768, L'y');
  // Here the pair is units 32766 and 32767, so it ends exactly at the cut and is kept whole.
  std::wstring pair_before_limit = std::wstring(32765, L'x') + pair + std::wstring(40000 - 32767, L'y');
  // Expected results: null and empty input give "", any unpaired surrogate empties the whole
  // result, longer text is cut at 32767 units, and a pair split by the cut also gives "".
  const std::vector<Row> rows = {
      {"no text", L"", true, ""},
      {"empty", L"", false, ""},
      {"ascii", L"orvessa --flag", false, "orvessa --flag"},
      {"arabic and hebrew", L"\u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd", false,
       Utf8({0xD9, 0x85, 0xD8, 0xB1, 0xD8, 0xAD, 0xD8, 0xA8, 0xD8, 0xA7, 0x20, 0xD7, 0xA9, 0xD7, 0x9C, 0xD7, 0x95, 0xD7,
             0x9D})},
      {"surrogate pair", pair, false, pair_utf8},
      {"lone high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", false, ""},
      {"lone low surrogate", std::wstring(1, wchar_t(0xDC00)), false, ""},
      {"40000 units cut to 32767", std::wstring(40000, L'x'), false, std::string(32767, 'x')},
      {"unit 32767 a high surrogate", high_at_limit, false, ""},
      {"pair ending at unit 32767", pair_before_limit, false, std::string(32765, 'x') + pair_utf8},
  };
  for (const Row& row : rows) {
    host_test::Run(std::string("WideToUtf8(") + row.name + ")", [&] {
      const std::string result = WideToUtf8(row.null ? nullptr : row.input.c_str());
      HOST_CHECK_EQ(result.size(), row.expected.size());
      HOST_CHECK(result == row.expected);
    });
  }
}

void ThemeCases() {
  struct Row {
    const char* name;
    std::function<void()> set;
    const char* expected;  // the record at creation, or null for none
  };
  // SetAppsUseLightTheme(-1) removes the value, and the text variant stores "0" as a string; the
  // expected records say value 0 gives the argument 1, any other number gives 0, and a missing or
  // non-numeric value gives no call at creation.
  const std::vector<Row> rows = {
      {"value 0 dark", [] { host_test::SetAppsUseLightTheme(0); }, "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 1 4"},
      {"value 1 light", [] { host_test::SetAppsUseLightTheme(1); }, "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 0 4"},
      {"value 2 light", [] { host_test::SetAppsUseLightTheme(2); }, "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 0 4"},
      {"value missing", [] { host_test::SetAppsUseLightTheme(-1); }, nullptr},
      {"value not a number", [] { host_test::SetAppsUseLightThemeText(L"0"); }, nullptr},
  };
  for (const Row& row : rows) {
    host_test::Run(std::string("ApplySystemTheme(") + row.name + ")", [&] {
      ClearLog();
      row.set();
      TavrelWindow window(tavrel::EngineProject(L"data"));
      HOST_CHECK(window.CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
      std::vector<std::string> log = Log();
      if (row.expected == nullptr) {
        HOST_CHECK_EQ(Count(log, "dwm_attribute"), 0);
      } else {
        HOST_CHECK_EQ(Count(log, "dwm_attribute"), 1);
        HOST_CHECK(Find(log, row.expected) >= 0);
      }
      // The desktop reports a colorization change after the user switched to dark mode.
      host_test::SetAppsUseLightTheme(0);
      ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
      // The last record must be the dark one for every row, including rows that recorded nothing
      // at creation, so the setting is read again on this message.
      log = Log();
      HOST_CHECK(!log.empty() && log.back() == "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 1 4");
    });
  }
  // Removes the value again so windows made by later cases log no theme record.
  host_test::SetAppsUseLightTheme(-1);
}

void EngineHandledCases() {
  struct Row {
    const char* name;
    const char* claim;
    std::function<void(ShownWindow&)> check;
  };
  const std::vector<Row> rows = {
      {"WM_CLOSE", "0010:42",
       [](ShownWindow& shown) {
         // The host returns the engine's answer and skips its own close, so the window survives.
         HOST_CHECK_EQ(::SendMessageW(shown.handle, WM_CLOSE, 0, 0), 42);
         HOST_CHECK(::IsWindow(shown.handle));
       }},
      {"WM_DPICHANGED", "02e0:7",
       [](ShownWindow& shown) {
         RECT before{};
         ::GetWindowRect(shown.handle, &before);
         RECT suggested{200, 200, 900, 700};
         // A claimed WM_DPICHANGED returns the engine's 7 and leaves the frame where it was, not
         // at the suggested rectangle.
         HOST_CHECK_EQ(
             ::SendMessageW(shown.handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
             7);
         RECT after{};
         ::GetWindowRect(shown.handle, &after);
         HOST_CHECK(::EqualRect(&before, &after));
       }},
      {"WM_FONTCHANGE", "001d:0",
       [](ShownWindow& shown) {
         ::SendMessageW(shown.handle, WM_FONTCHANGE, 0, 0);
         // With the message claimed, the host does not reload fonts.
         HOST_CHECK_EQ(Count(Log(), "reload_fonts"), 0);
       }},
      {"WM_ACTIVATE", "0006:0",
       [](ShownWindow& shown) {
         HWND decoy = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, shown.handle, nullptr,
                                        nullptr, nullptr);
         ::SetFocus(decoy);
         ::SendMessageW(shown.handle, WM_ACTIVATE, WA_INACTIVE, 0);
         // Focus stays on the decoy instead of moving to the content view.
         HOST_CHECK(::GetFocus() == decoy);
         ::DestroyWindow(decoy);
       }},
  };
  for (const Row& row : rows) {
    host_test::Run(std::string("engine handles ") + row.name, [&] {
      ClearLog();
      ShownWindow shown;
      HOST_CHECK(shown.created);
      // The claim is set only after the window is shown, so creation and the first frame are not
      // claimed, and it is cleared before the window is destroyed at the end of the lambda.
      SetClaim(row.claim);
      row.check(shown);
      SetClaim(nullptr);
      HOST_CHECK_EQ(Count(Log(), "handled "), 1);
    });
  }
}

void FontChangeCase() {
  host_test::Run("WM_FONTCHANGE reloads fonts", [] {
    ClearLog();
    ShownWindow shown;
    ::SendMessageW(shown.handle, WM_FONTCHANGE, 0, 0);
    const std::vector<std::string> log = Log();
    HOST_CHECK_EQ(Count(log, "reload_fonts"), 1);
    // The unclaimed message is offered to the engine first, and the fonts reload after it.
    HOST_CHECK(Find(log, "toplevel_message 001d") >= 0 &&
               Find(log, "toplevel_message 001d") < Find(log, "reload_fonts"));
  });
}

void ActivateCases() {
  const std::vector<std::pair<const char*, WPARAM>> rows = {
      {"WA_INACTIVE", WA_INACTIVE}, {"WA_ACTIVE", WA_ACTIVE}, {"WA_CLICKACTIVE", WA_CLICKACTIVE}};
  for (const auto& [name, state] : rows) {
    // state is copied into the capture because a C++17 lambda cannot capture a structured binding.
    host_test::Run(std::string("WM_ACTIVATE focuses the content (") + name + ")", [&, state = state] {
      ClearLog();
      ShownWindow shown;
      HOST_CHECK(shown.content != nullptr);
      HWND decoy = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, shown.handle, nullptr,
                                     nullptr, nullptr);
      ::SetFocus(decoy);
      HOST_CHECK(::GetFocus() == decoy);
      ::SendMessageW(shown.handle, WM_ACTIVATE, state, 0);
      // Every activation state, WA_INACTIVE included, moves focus from the decoy to the content
      // view.
      HOST_CHECK(::GetFocus() == shown.content);
      ::DestroyWindow(decoy);
    });
  }
}

void DpiChangedCases() {
  const std::vector<std::pair<const char*, RECT>> rows = {
      {"same monitor", RECT{100, 120, 1100, 820}},
      {"monitor to the right", RECT{2400, 80, 4320, 1160}},
      {"monitor above left", RECT{-1700, -900, -100, 0}},
  };
  for (const auto& [name, suggested] : rows) {
    host_test::Run(
        std::string("WM_DPICHANGED applies the suggested rectangle (") + name + ")", [&, suggested = suggested] {
          ClearLog();
          ShownWindow shown;
          // The host gets a copy, so the checks use the untouched suggested rectangle even if the
          // copy is written through the LPARAM.
          RECT given = suggested;
          HOST_CHECK_EQ(
              ::SendMessageW(shown.handle, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&given)), 0);
          RECT frame{};
          ::GetWindowRect(shown.handle, &frame);
          // The frame takes the rectangle exactly, including negative coordinates on a monitor
          // above and left of the primary one.
          HOST_CHECK_EQ(frame.left, suggested.left);
          HOST_CHECK_EQ(frame.top, suggested.top);
          HOST_CHECK_EQ(frame.right, suggested.right);
          HOST_CHECK_EQ(frame.bottom, suggested.bottom);
          // The content follows the new client area.
          RECT client{};
          RECT content{};
          ::GetClientRect(shown.handle, &client);
          ::GetClientRect(shown.content, &content);
          // Client rectangles start at 0,0, so matching right and bottom means the content has the
          // client area's width and height.
          HOST_CHECK_EQ(content.right, client.right);
          HOST_CHECK_EQ(content.bottom, client.bottom);
        });
  }
}

void RecreateAndClassCases() {
  host_test::Run("second CreateTopLevel destroys the first window, class stays", [] {
    ClearLog();
    {
      TavrelWindow window(tavrel::EngineProject(L"data"));
      HOST_CHECK(window.CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
      HWND first = window.GetHandle();
      HOST_CHECK(window.CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
      HWND second = window.GetHandle();
      HOST_CHECK(!::IsWindow(first));
      HOST_CHECK(::IsWindow(second));
      HOST_CHECK(ClassRegistered());
      const std::vector<std::string> log = Log();
      const int first_created = Find(log, "view_controller_create ");
      const int destroyed = Find(log, "view_controller_destroy");
      // Searches from just past the first create record for the second; the order check proves the
      // first view controller was destroyed before the second was created.
      const int second_created = Find(log, "view_controller_create ", first_created + 1);
      HOST_CHECK(first_created >= 0 && first_created < destroyed && destroyed < second_created);
    }
    // The block above has destroyed the last window object, and with it the class is unregistered.
    HOST_CHECK(!ClassRegistered());
  });

  host_test::Run("class unregistered only when no window object is left", [] {
    auto first = std::make_unique<TavrelWindow>(tavrel::EngineProject(L"data"));
    HOST_CHECK(first->CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
    auto second = std::make_unique<TavrelWindow>(tavrel::EngineProject(L"data"));
    // The class stays registered while the second object lives, though it has no window yet:
    // registration follows the objects, not the windows.
    first.reset();
    HOST_CHECK(ClassRegistered());
    HOST_CHECK(second->CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
    second.reset();
    HOST_CHECK(!ClassRegistered());
  });
}

void CloseCases() {
  for (bool quit : {true, false}) {
    host_test::Run(std::string("closing the window, quit when closed ") + (quit ? "set" : "not set"), [&] {
      ClearLog();
      ShownWindow shown;
      shown.window.SetQuitWhenClosed(quit);
      ::SendMessageW(shown.handle, WM_CLOSE, 0, 0);
      HOST_CHECK(!::IsWindow(shown.handle));
      // Once its window is destroyed, the object no longer reports a handle.
      HOST_CHECK(shown.window.GetHandle() == nullptr);
      MSG message{};
      // Only WM_QUIT is removed from the queue; it must be posted exactly when the flag is set,
      // with exit code 0.
      const bool posted = ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
      HOST_CHECK_EQ(posted, quit);
      if (posted) HOST_CHECK_EQ(message.wParam, 0u);
      // The engine sees WM_DESTROY and is gone before WM_NCDESTROY, which it never sees.
      const std::vector<std::string> log = Log();
      const int destroy_offered = Find(log, "toplevel_message 0002");
      HOST_CHECK(destroy_offered >= 0 && destroy_offered < Find(log, "view_controller_destroy"));
      HOST_CHECK_EQ(Count(log, "toplevel_message 0082"), 0);
      // The object is alive, so the class stays until it goes.
      HOST_CHECK(ClassRegistered());
    });
  }
}

void FailedViewControllerCase() {
  host_test::Run("no view controller: CreateTopLevel fails, window never shown", [] {
    ClearLog();
    // This folder does not exist beside the program, so the engine's view controller cannot be
    // made.
    TavrelWindow window(tavrel::EngineProject(L"no-such-folder"));
    HOST_CHECK(!window.CreateTopLevel(L"Orvessa", {10, 10}, {640, 480}));
    // A condition that never holds turns this into 300 ms of message pumping, giving any deferred
    // show time to happen before the checks.
    PumpUntil([] { return false; }, 300);
    const std::vector<std::string> log = Log();
    HOST_CHECK(Find(log, "view_controller_create_failed") >= 0);
    // No registrar and no show records: setup stops at the failed controller.
    HOST_CHECK_EQ(Count(log, "registrar "), 0);
    HOST_CHECK_EQ(Count(log, "toplevel_show 1"), 0);
    HOST_CHECK(window.GetHandle() == nullptr || !::IsWindowVisible(window.GetHandle()));
    // The hidden window lives on with the half-made controller, which has no engine whose
    // fonts a font change could reload.
    HOST_CHECK(window.GetHandle() != nullptr);
    // Guarded so a null handle is never sent to; the host answers the font change with 0.
    if (window.GetHandle() != nullptr) HOST_CHECK_EQ(::SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0), 0);
    HOST_CHECK_EQ(Count(Log(), "reload_fonts"), 0);
  });
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  // The log path and the working folder are set before any window is made, so the relative project
  // folders resolve beside the program and every record lands in this file.
  log_path = std::wstring(temp) + L"host_window_test.log";
  std::string narrow(log_path.begin(), log_path.end());
  ::SetEnvironmentVariableA("TAVREL_STANDIN_LOG", narrow.c_str());
  ::SetCurrentDirectoryW(host_test::ProgramFolder().c_str());
  TavrelStandinRecord("window_test");

  WideToUtf8Cases();
  // ThemeCases removes the theme value when it finishes, so the cases after it run without a theme
  // setting.
  ThemeCases();
  EngineHandledCases();
  FontChangeCase();
  ActivateCases();
  DpiChangedCases();
  RecreateAndClassCases();
  CloseCases();
  FailedViewControllerCase();
  return host_test::Finish("window_test");
}
