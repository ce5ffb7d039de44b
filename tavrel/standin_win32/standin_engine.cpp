// A stand-in for the UI engine on Windows, where the Qt-based engine cannot be built here. It
// implements the embedding interface with a plain Win32 child window whose first paint counts
// as the engine's first frame, asks Windows for monitor DPI, and records what the host asked of
// it (see standin_record.h).
//
// Test controls, read from the environment at each call:
//   TAVREL_STANDIN_LOG     file that receives the record
//   TAVREL_STANDIN_HANDLE  "<message>:<result>" (hexadecimal message): the view controller
//                          reports that top-level message handled with that result

#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavrel/embedding/tavrel_embedding.h"
#include "tavrel/standin_win32/standin_record.h"

// Maps a channel name to its callback and user data; each engine holds one, and every registrar of
// that engine hands out the same one.
struct TavrelMessenger {
  std::map<std::string, std::pair<TavrelMessageCallback, void*>> handlers;
};

// One per extension name per engine, owned by the engine's map; engine is a back-pointer used to
// reach the shared messenger, the view and the destruction callbacks.
struct TavrelRegistrar {
  std::string name;
  TavrelEngine* engine = nullptr;
};

// Embedded in the controller, so the pointer that TavrelViewControllerGetView returns stays valid
// for as long as the controller does.
struct TavrelView {
  HWND window = nullptr;
};

// Created by TavrelEngineCreate and owned by the caller until TavrelViewControllerCreate takes it
// over; controller stays null until then.
struct TavrelEngine {
  std::string assets_path;
  std::string icu_data_path;
  std::string app_library_path;
  std::string entry_point;
  std::vector<std::string> arguments;
  std::map<std::string, std::unique_ptr<TavrelRegistrar>> registrars;
  TavrelMessenger messenger;
  TavrelViewController* controller = nullptr;
  // One-shot: DrawFrame clears it before calling it, so only the next painted frame reports, and
  // the callback may install a new one.
  void (*next_frame_callback)(void*) = nullptr;
  void* next_frame_user_data = nullptr;
  // Appended in registration order by TavrelRegistrarSetDestructionCallback.
  std::vector<std::pair<void (*)(void*), void*>> destruction_callbacks;

  TavrelEngine() = default;
  TavrelEngine(const TavrelEngine&) = delete;
  // Registrars keep raw back-pointers to their engine, so the engine has to stay at one address.
  TavrelEngine& operator=(const TavrelEngine&) = delete;
  // Extensions free what they registered while the messenger is still there.
  ~TavrelEngine() {
    // Run in reverse order, so the extension that registered last is freed first.
    for (auto it = destruction_callbacks.rbegin(); it != destruction_callbacks.rend(); ++it) it->first(it->second);
  }
};

// Owns its engine and the two windows; frames counts the paints handled while a controller was
// attached to the view.
struct TavrelViewController {
  std::unique_ptr<TavrelEngine> engine;
  TavrelView view;
  // The view's first parent, until the host adopts the view.
  HWND parking_window = nullptr;
  int frames = 0;
};

namespace {

constexpr wchar_t kViewClassName[] = L"TavrelStandinView";
constexpr wchar_t kParkingClassName[] = L"TavrelStandinParking";
// The runner's top-level window class; IsHostWindow and CbtHook compare class names against it to
// pick out the host's window.
constexpr wchar_t kHostClassName[] = L"TAVREL_RUNNER_WIN32_WINDOW";

// GetEnvironmentVariableA returns 0 for an unset or empty variable and the needed size when the
// value does not fit, so a value of 1024 characters or more reads as empty, as if unset.
std::string Environment(const char* name) {
  char buffer[1024];
  const DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  if (length == 0 || length >= sizeof(buffer)) return {};
  return std::string(buffer, length);
}

// Opens, appends and closes the log for every line, so each line is flushed by fclose before
// Record returns; with no log variable nothing is written.
void Record(const std::string& line) {
  const std::string path = Environment("TAVREL_STANDIN_LOG");
  if (path.empty()) return;
  if (FILE* log = std::fopen(path.c_str(), "ab")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

// The printf attribute lets the compiler check the arguments against the format; vsnprintf cuts
// the text to 511 bytes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  return buffer;
}

// Lower-case hex, two digits per byte, e.g. "a b" gives "612062"; an empty argument gives "-" so
// the record line keeps its last field.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// GetClassNameW cuts class names longer than 63 characters, so such a window never matches.
bool IsHostWindow(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return std::wcscmp(name, kHostClassName) == 0;
}

// Gives "none" for a null window, which GetParent returns for a window without a parent.
std::string ClassOf(HWND window) {
  if (window == nullptr) return "none";
  char name[64] = {};
  ::GetClassNameA(window, name, 64);
  return name;
}

// --- Watching the host's top-level window -------------------------------------------------------
// Hooks on the host's thread see its window made and shown; a patched import records what the
// host asks the Desktop Window Manager, which Wine does not keep.

HHOOK cbt_hook = nullptr;
// Both hooks are installed once by EnsureRecorder for the thread that first calls it and are never
// removed; the handles are kept for CallNextHookEx.
HHOOK call_hook = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  // HCBT_CREATEWND comes before the window receives WM_CREATE; lpszClass may be an atom rather
  // than a string, hence the IS_INTRESOURCE check before comparing.
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    if (!IS_INTRESOURCE(create->lpszClass) && std::wcscmp(create->lpszClass, kHostClassName) == 0) {
      Record(Format("toplevel_create %d %d %d %d style=%08lx", create->x, create->y, create->cx, create->cy,
                    static_cast<unsigned long>(create->style)));
      HWND window = reinterpret_cast<HWND>(wparam);
      HMODULE program = ::GetModuleHandleW(nullptr);
      // icon101 is 1 only when the class icon equals the program's icon resource 101 and is
      // non-zero, so a program without that resource (both null) reports 0; arrow and brush report
      // the cursor and the background brush likewise.
      Record(Format(
          "toplevel_class style=%lx icon101=%d arrow=%d brush=%d extra=%d,%d",
          static_cast<unsigned long>(::GetClassLongPtrW(window, GCL_STYLE)),
          ::GetClassLongPtrW(window, GCLP_HICON) ==
                  reinterpret_cast<ULONG_PTR>(::LoadIconW(program, MAKEINTRESOURCEW(101))) &&
              ::GetClassLongPtrW(window, GCLP_HICON) != 0,
          ::GetClassLongPtrW(window, GCLP_HCURSOR) == reinterpret_cast<ULONG_PTR>(::LoadCursorW(nullptr, IDC_ARROW)),
          ::GetClassLongPtrW(window, GCLP_HBRBACKGROUND) != 0,
          static_cast<int>(::GetClassLongPtrW(window, GCL_CBCLSEXTRA)),
          static_cast<int>(::GetClassLongPtrW(window, GCL_CBWNDEXTRA))));
    }
  }
  // Always passes the event on, so the hook only observes and never blocks or changes window
  // creation.
  return ::CallNextHookEx(cbt_hook, code, wparam, lparam);
}

LRESULT CALLBACK CallHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<CWPSTRUCT*>(lparam);
    // WH_CALLWNDPROC sees sent messages before the window procedure does; a non-zero wParam of
    // WM_SHOWWINDOW means the window is being shown, logged as 1.
    if (call->message == WM_SHOWWINDOW && IsHostWindow(call->hwnd)) {
      Record(Format("toplevel_show %d", call->wParam ? 1 : 0));
    }
  }
  return ::CallNextHookEx(call_hook, code, wparam, lparam);
}

using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
DwmSetWindowAttributeFunction original_dwm_set_window_attribute = nullptr;

// Reads the attribute's value as a number only when size is that of a DWORD, else logs 0; the call
// then goes on to the real function, or reports S_OK when none was captured.
HRESULT WINAPI RecordingDwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  unsigned long number = 0;
  if (value != nullptr && size == sizeof(DWORD)) number = *static_cast<const DWORD*>(value);
  Record(Format("dwm_attribute %s %lu %lu %lu", ClassOf(window).c_str(), static_cast<unsigned long>(attribute), number,
                static_cast<unsigned long>(size)));
  return original_dwm_set_window_attribute != nullptr
             ? original_dwm_set_window_attribute(window, attribute, value, size)
             : S_OK;
}

using ShowWindowFunction = BOOL(WINAPI*)(HWND, int);
ShowWindowFunction original_show_window = nullptr;

// Records only calls on the host's top-level window, then forwards every call.
BOOL WINAPI RecordingShowWindow(HWND window, int command) {
  if (IsHostWindow(window)) Record(Format("show_window %d", command));
  return original_show_window != nullptr ? original_show_window(window, command) : FALSE;
}

// Walks the module's PE import descriptors; for each one naming library (compared
// case-insensitively) it steps through the name thunks and the address slots in parallel, skips
// imports by ordinal, and swaps the matching slot for replacement, keeping the old address in
// *original.
void PatchImport(HMODULE module, const char* library, const char* function, void* replacement, void** original) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module without an import directory has nothing to patch, and *original keeps its value.
  if (imports.VirtualAddress == 0) return;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      // The slot's page is made writable for the swap, and its old protection is restored
      // afterwards.
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection);
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
    }
  }
}

// With the log variable unset it returns without marking itself installed, so a later call made
// once the variable is set still installs the recorder.
void EnsureRecorder() {
  static bool installed = false;
  if (installed || Environment("TAVREL_STANDIN_LOG").empty()) return;
  installed = true;
  // Thread hooks with no module handle watch only the calling thread, so the host window's records
  // appear only when that thread is the one that makes the window.
  cbt_hook = ::SetWindowsHookExW(WH_CBT, CbtHook, nullptr, ::GetCurrentThreadId());
  call_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, CallHook, nullptr, ::GetCurrentThreadId());
  // Only the program module's import table is patched, so calls made from other modules reach the
  // system functions unrecorded; when the program does not import a function by name, nothing is
  // patched and its original pointer stays null.
  PatchImport(::GetModuleHandleW(nullptr), "dwmapi.dll", "DwmSetWindowAttribute",
              reinterpret_cast<void*>(RecordingDwmSetWindowAttribute),
              reinterpret_cast<void**>(&original_dwm_set_window_attribute));
  PatchImport(::GetModuleHandleW(nullptr), "user32.dll", "ShowWindow", reinterpret_cast<void*>(RecordingShowWindow),
              reinterpret_cast<void**>(&original_show_window));
}

// --- The view ------------------------------------------------------------------------------------

HMODULE ThisModule() {
  // Finds the module that contains this function, that is this library rather than the program;
  // UNCHANGED_REFCOUNT means no FreeLibrary is owed.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// Counts the frame and logs whether the root window is visible, then, if a next-frame callback is
// pending, calls it once and logs the root's placement and outer rectangle. E.g. a first paint
// while the host is still hidden logs "frame 1 visible_before=0".
void DrawFrame(TavrelViewController* controller) {
  ++controller->frames;
  HWND root = ::GetAncestor(controller->view.window, GA_ROOT);
  Record(Format("frame %d visible_before=%d", controller->frames, ::IsWindowVisible(root) ? 1 : 0));
  TavrelEngine* engine = controller->engine.get();
  if (engine->next_frame_callback == nullptr) return;
  auto callback = engine->next_frame_callback;
  void* user_data = engine->next_frame_user_data;
  // Cleared before the call, so that a callback which sets a new one keeps it for the following
  // frame.
  engine->next_frame_callback = nullptr;
  engine->next_frame_user_data = nullptr;
  callback(user_data);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(root, &placement);
  RECT frame{};
  ::GetWindowRect(root, &frame);
  Record(Format("after_callback visible=%d iconic=%d show_cmd=%u root=%s rect=%ld,%ld,%ld,%ld",
                ::IsWindowVisible(root) ? 1 : 0, ::IsIconic(root) ? 1 : 0, placement.showCmd, ClassOf(root).c_str(),
                frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until TavrelViewControllerCreate stores the controller after CreateWindowExW has
  // returned, and again after WM_NCDESTROY; messages in those spans are painted or logged without
  // touching a controller.
  auto* controller = reinterpret_cast<TavrelViewController*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      // A new brush for each paint, deleted right after filling; the paint counts as a frame only
      // once a controller is attached.
      HBRUSH brush = ::CreateSolidBrush(RGB(0x0F, 0x2A, 0x26));
      ::FillRect(dc, &paint.rcPaint, brush);
      ::DeleteObject(brush);
      ::EndPaint(window, &paint);
      if (controller != nullptr) DrawFrame(controller);
      return 0;
    }
    case WM_SIZE:
      // LOWORD and HIWORD of lparam are the new client width and height; the parent's class shows
      // whether the view is still under the parking window or already under the host's.
      Record(Format("view_size %d %d parent=%s", LOWORD(lparam), HIWORD(lparam), ClassOf(::GetParent(window)).c_str()));
      return 0;
    case WM_SETFOCUS:
      Record("view_focus parent=" + ClassOf(::GetParent(window)));
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Registers both classes once per process against this library's module, which is why each
// CreateWindowExW passes ThisModule(); a failed registration is not retried.
void RegisterClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSW view_class{};
  view_class.lpfnWndProc = ViewProc;
  view_class.hInstance = ThisModule();
  view_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  view_class.lpszClassName = kViewClassName;
  ::RegisterClassW(&view_class);
  WNDCLASSW parking_class{};
  // The parking window only holds the view and needs no behaviour of its own.
  parking_class.lpfnWndProc = ::DefWindowProcW;
  parking_class.hInstance = ThisModule();
  parking_class.lpszClassName = kParkingClassName;
  ::RegisterClassW(&parking_class);
}

// Asks for the UTF-16 length first, then converts into a buffer of that size; an empty input
// returns at once, since a zero-length conversion is reported as a failure.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Relative paths are taken from the program's folder, as the real engine does.
bool ProjectFileExists(const std::string& path) {
  std::wstring resolved = Widen(path);
  // Only a drive letter marks a path as absolute here: "app\lib.dll" beside "C:\run\host.exe"
  // becomes "C:\run\app\lib.dll", and any other path, including one starting with a backslash, is
  // joined to the program's folder.
  if (resolved.size() < 2 || resolved[1] != L':') {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    resolved = folder + resolved;
  }
  // Any attributes count, so a folder of that name passes too.
  return ::GetFileAttributesW(resolved.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// How COM stands on the calling thread: "sta", "mta" or "none". Asking initialises it, so a
// successful ask is undone at once.
const char* ComState() {
  // RPC_E_CHANGED_MODE means the thread is already in the multithreaded apartment and S_FALSE that
  // it was already single-threaded; S_OK or any other failure reports "none".
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (result == RPC_E_CHANGED_MODE) return "mta";
  if (SUCCEEDED(result)) ::CoUninitialize();
  return result == S_FALSE ? "sta" : "none";
}

const char* StreamKind(DWORD which) {
  // GetStdHandle gives null when the process has no such handle; the file type then tells a
  // console, a redirected file and a pipe apart.
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return "console";
    case FILE_TYPE_DISK:
      return "file";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "other";
  }
}

// Reads TAVREL_STANDIN_HANDLE as a hex message, a colon and a decimal result: "10:5" claims
// message 0x10 with result 5. An unset variable, another message, or anything but a colon right
// after the hex digits leaves the message unclaimed.
bool ClaimedMessage(uint32_t message, intptr_t* result) {
  const std::string claim = Environment("TAVREL_STANDIN_HANDLE");
  if (claim.empty()) return false;
  char* end = nullptr;
  const unsigned long claimed = std::strtoul(claim.c_str(), &end, 16);
  if (end == nullptr || *end != ':' || claimed != message) return false;
  *result = static_cast<intptr_t>(std::strtoll(end + 1, nullptr, 10));
  return true;
}

}  // namespace

extern "C" {

TavrelEngineRef TavrelEngineCreate(const TavrelEngineProperties* properties) {
  // The recorder goes in before anything is logged, so the creation of the host's window that may
  // follow is seen.
  EnsureRecorder();
  // struct_size must match exactly, so properties from a struct of another size are refused; only
  // app_library_path is required, and the other paths default to empty texts.
  if (properties == nullptr || properties->struct_size != sizeof(TavrelEngineProperties) ||
      properties->app_library_path == nullptr) {
    Record("engine_create_failed");
    return nullptr;
  }
  auto engine = std::make_unique<TavrelEngine>();
  engine->assets_path = properties->assets_path != nullptr ? properties->assets_path : "";
  engine->icu_data_path = properties->icu_data_path != nullptr ? properties->icu_data_path : "";
  engine->app_library_path = properties->app_library_path;
  engine->entry_point = properties->entry_point != nullptr ? properties->entry_point : "";
  // Reads entry_point_argc entries of entry_point_argv; zero or a negative count gives no
  // arguments.
  for (int i = 0; i < properties->entry_point_argc; ++i)
    engine->arguments.emplace_back(properties->entry_point_argv[i]);
  Record(Format("engine_create assets=%s icu=%s app=%s entry=%s argc=%d", engine->assets_path.c_str(),
                engine->icu_data_path.c_str(), engine->app_library_path.c_str(),
                engine->entry_point.empty() ? "-" : engine->entry_point.c_str(), properties->entry_point_argc));
  for (size_t i = 0; i < engine->arguments.size(); ++i) {
    // Each argument is logged as its index, byte length and hex bytes, so spaces and non-ASCII
    // text stay unambiguous, e.g. "hi" as argument 0 gives "arg 0 2 6869".
    Record(
        Format("arg %lu %lu ", static_cast<unsigned long>(i), static_cast<unsigned long>(engine->arguments[i].size())) +
        Hex(engine->arguments[i]));
  }
  Record(Format("com %s", ComState()));
  Record(Format("console window=%d cp=%u stdout=%s", ::GetConsoleWindow() != nullptr ? 1 : 0, ::GetConsoleCP(),
                StreamKind(STD_OUTPUT_HANDLE)));
  // The caller owns the engine until it hands it to TavrelViewControllerCreate or frees it with
  // TavrelEngineDestroy.
  return engine.release();
}

bool TavrelEngineDestroy(TavrelEngineRef engine) {
  if (engine == nullptr) return false;
  Record("engine_destroy");
  // Deleting runs the destruction callbacks, then frees the registrars and the messenger; an
  // engine that a view controller has taken over is deleted by that controller instead.
  delete engine;
  return true;
}

void TavrelEngineReloadSystemFonts(TavrelEngineRef engine) {
  if (engine != nullptr) Record("reload_fonts");
}

void TavrelEngineSetNextFrameCallback(TavrelEngineRef engine, void (*callback)(void*), void* user_data) {
  if (engine == nullptr) return;
  Record("set_next_frame_callback");
  // Replaces any pending callback; a null callback clears it, and DrawFrame then calls nothing.
  engine->next_frame_callback = callback;
  engine->next_frame_user_data = user_data;
}

TavrelRegistrarRef TavrelEngineGetRegistrarForExtension(TavrelEngineRef engine, const char* name) {
  if (engine == nullptr || name == nullptr) return nullptr;
  Record(Format("registrar %s", name));
  // operator[] makes an empty slot on the first request for a name; later requests for the same
  // name return the same registrar, which lives until the engine is deleted.
  std::unique_ptr<TavrelRegistrar>& registrar = engine->registrars[name];
  if (!registrar) {
    registrar = std::make_unique<TavrelRegistrar>();
    registrar->name = name;
    registrar->engine = engine;
  }
  return registrar.get();
}

TavrelViewControllerRef TavrelViewControllerCreate(int width, int height, TavrelEngineRef engine) {
  EnsureRecorder();
  if (engine == nullptr) return nullptr;
  // Takes ownership at once: on each failure below the engine is deleted here, its destruction
  // callbacks included, so the caller must not destroy it afterwards.
  std::unique_ptr<TavrelEngine> owned(engine);
  if (!ProjectFileExists(owned->app_library_path)) {
    Record("view_controller_create_failed app_library_missing");
    return nullptr;
  }
  RegisterClasses();
  auto controller = std::make_unique<TavrelViewController>();
  // A hidden, zero-sized popup that parents the view until the host reparents it; if it cannot be
  // made, the child view cannot be made either and creation fails below.
  controller->parking_window =
      ::CreateWindowExW(0, kParkingClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ThisModule(), nullptr);
  controller->view.window =
      ::CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                        controller->parking_window, nullptr, ThisModule(), nullptr);
  if (controller->view.window == nullptr) {
    Record("view_controller_create_failed no_view");
    if (controller->parking_window != nullptr) ::DestroyWindow(controller->parking_window);
    return nullptr;
  }
  ::SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
  controller->engine = std::move(owned);
  // The back-pointer lets the registrars of this engine find the view through
  // TavrelRegistrarGetView.
  controller->engine->controller = controller.get();
  Record(Format("view_controller_create %d %d", width, height));
  return controller.release();
}

void TavrelViewControllerDestroy(TavrelViewControllerRef controller) {
  if (controller == nullptr) return;
  Record(Format("view_controller_destroy com=%s", ComState()));
  // IsWindow skips windows already gone: a view the host adopted dies with the host's window, and
  // destroying the parking window would also take a still-parked view, so the view goes first.
  if (::IsWindow(controller->view.window)) ::DestroyWindow(controller->view.window);
  if (::IsWindow(controller->parking_window)) ::DestroyWindow(controller->parking_window);
  // Deleting the controller deletes its engine, which runs the extensions' destruction callbacks.
  delete controller;
}

TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef controller) {
  return controller != nullptr ? controller->engine.get() : nullptr;
}

TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef controller) {
  return controller != nullptr ? &controller->view : nullptr;
}

void TavrelViewControllerForceRedraw(TavrelViewControllerRef controller) {
  if (controller == nullptr) return;
  Record("force_redraw");
  // An engine draws whether or not its window is visible yet; a hidden window gets no paint
  // from the system, so the frame is asked for directly, to come from the message loop.
  ::InvalidateRect(controller->view.window, nullptr, FALSE);
  ::PostMessageW(controller->view.window, WM_PAINT, 0, 0);
}

bool TavrelViewControllerHandleTopLevelWindowProc(TavrelViewControllerRef controller, TavrelNativeWindow window,
                                                  uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                  intptr_t* result) {
  (void)window;
  (void)lparam;
  if (controller == nullptr) return false;
  // Only these messages are logged, with the message in hex and wParam; all others pass silently.
  switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_CLOSE:
    case WM_FONTCHANGE:
    case WM_DPICHANGED:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      Record(Format("toplevel_message %04x %llu", message, static_cast<unsigned long long>(wparam)));
      break;
    default:
      break;
  }
  intptr_t claimed_result = 0;
  // Returns false, leaving the message to the host, unless the environment claims it and the host
  // gave a place for the result; e.g. with "10:0" a WM_CLOSE (0x10) logs both lines and returns
  // true with *result 0.
  if (result == nullptr || !ClaimedMessage(message, &claimed_result)) return false;
  Record(Format("handled %04x %lld", message, static_cast<long long>(claimed_result)));
  *result = claimed_result;
  return true;
}

TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef view) { return view != nullptr ? view->window : nullptr; }

uint32_t TavrelDesktopGetDpiForMonitor(intptr_t monitor) {
  EnsureRecorder();
  // Looked up at run time: shcore is missing before Windows 8.1.
  uint32_t dpi = 96;
  // Loaded and freed on each call; 96 stays when the library or the function is missing, the call
  // fails or it reports zero, and only the horizontal value is returned.
  if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get_dpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    // 0 is MDT_EFFECTIVE_DPI.
    if (get_dpi != nullptr && SUCCEEDED(get_dpi(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y)) && x != 0) dpi = x;
    ::FreeLibrary(shcore);
  }
  Record(Format("dpi %u", dpi));
  return dpi;
}

void TavrelDesktopResyncOutputStreams(void) {
  // Only records what kind each output stream now is and whether a console window exists; nothing
  // is reopened.
  Record(Format("resync_output_streams stdout=%s stderr=%s console=%d", StreamKind(STD_OUTPUT_HANDLE),
                StreamKind(STD_ERROR_HANDLE), ::GetConsoleWindow() != nullptr ? 1 : 0));
}

TavrelMessengerRef TavrelRegistrarGetMessenger(TavrelRegistrarRef registrar) {
  // Every registrar of one engine returns that engine's single messenger.
  return registrar != nullptr ? &registrar->engine->messenger : nullptr;
}

TavrelViewRef TavrelRegistrarGetView(TavrelRegistrarRef registrar) {
  // Null until a view controller has taken over the registrar's engine.
  if (registrar == nullptr || registrar->engine->controller == nullptr) return nullptr;
  return &registrar->engine->controller->view;
}

void TavrelRegistrarSetDestructionCallback(TavrelRegistrarRef registrar, void (*callback)(void*), void* user_data) {
  if (registrar == nullptr || callback == nullptr) return;
  // Kept in registration order and run in reverse when the engine is deleted; a null callback is
  // ignored.
  registrar->engine->destruction_callbacks.emplace_back(callback, user_data);
}

void TavrelMessengerSetCallback(TavrelMessengerRef messenger, const char* channel, TavrelMessageCallback callback,
                                void* user_data) {
  if (messenger == nullptr || channel == nullptr) return;
  if (callback == nullptr) {
    // A null callback removes the channel's handler; otherwise the channel's handler is replaced.
    messenger->handlers.erase(channel);
  } else {
    messenger->handlers[channel] = {callback, user_data};
  }
}

// No application runs inside the stand-in, so there is nobody to answer or to send to.
bool TavrelMessengerSendResponse(TavrelMessengerRef, const TavrelResponseHandle*, const uint8_t*, size_t) {
  return false;
}

bool TavrelMessengerSend(TavrelMessengerRef, const char*, const uint8_t*, size_t) { return false; }

// Lets the host add its own lines to the same record, after making sure the recorder is installed.
void TavrelStandinRecord(const char* line) {
  EnsureRecorder();
  if (line != nullptr) Record(line);
}

void TavrelStandinRecordRegistration(const char* extension_name, TavrelRegistrarRef registrar) {
  EnsureRecorder();
  // view=1 shows that a view controller already owned the registrar's engine at registration; a
  // null name logs "-" and a null registrar "null".
  Record(Format("register %s registrar=%s view=%d", extension_name != nullptr ? extension_name : "-",
                registrar != nullptr ? registrar->name.c_str() : "null",
                registrar != nullptr && registrar->engine->controller != nullptr ? 1 : 0));
}

}  // extern "C"
