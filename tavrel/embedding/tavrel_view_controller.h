#pragma once
// A thin C++ wrapper over the engine's C embedding interface (tavrel_embedding.h), header only,
// so a host needs nothing beyond the engine's library.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavrel_embedding.h"

namespace tavrel {

// What the engine runs: the assets folder, the ICU data file and the application library, all
// named relative to one folder, plus the entry routine and its arguments.
class EngineProject {
 public:
  // A project in `folder`: "<folder>/tavrel_assets", "<folder>/icudtl.dat", "<folder>/app.so"
  // (with the platform's separator), passed on as given: resolving them is the engine's.
#if defined(_WIN32)
  explicit EngineProject(const std::wstring& folder)
      : _assetsPath(Narrow(folder + L"\\tavrel_assets")),
        _icuDataPath(Narrow(folder + L"\\icudtl.dat")),
        _appLibraryPath(Narrow(folder + L"\\app.so")) {}
#else
  explicit EngineProject(const std::string& folder)
      : _assetsPath(folder + "/tavrel_assets"),
        _icuDataPath(folder + "/icudtl.dat"),
        _appLibraryPath(folder + "/app.so") {}
#endif

  // The entry routine's name; empty means the library's default entry routine.
  void set_entry_point(std::string name) { _entryPoint = std::move(name); }
  const std::string& entry_point() const { return _entryPoint; }

  // Arguments handed to the entry routine, UTF-8.
  void set_entry_point_arguments(std::vector<std::string> arguments) { _entryPointArguments = std::move(arguments); }
  const std::vector<std::string>& entry_point_arguments() const { return _entryPointArguments; }

  const std::string& assets_path() const { return _assetsPath; }
  const std::string& icu_data_path() const { return _icuDataPath; }
  const std::string& app_library_path() const { return _appLibraryPath; }

 private:
#if defined(_WIN32)
  // Paths cross the C interface as UTF-8.
  static std::string Narrow(const std::wstring& wide) {
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
      unsigned long c = static_cast<unsigned long>(wide[i]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
        unsigned long low = static_cast<unsigned long>(wide[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
#endif

  std::string _assetsPath;
  std::string _icuDataPath;
  std::string _appLibraryPath;
  std::string _entryPoint;
  std::vector<std::string> _entryPointArguments;
};

// An engine made from a project. Owned by the caller until a view controller takes it.
class TavrelEngine {
 public:
  explicit TavrelEngine(const EngineProject& project) {
    std::vector<const char*> argv;
    argv.reserve(project.entry_point_arguments().size());
    for (const std::string& argument : project.entry_point_arguments()) argv.push_back(argument.c_str());
    TavrelEngineProperties properties{};
    properties.struct_size = sizeof(properties);
    properties.assets_path = project.assets_path().c_str();
    properties.icu_data_path = project.icu_data_path().c_str();
    properties.app_library_path = project.app_library_path().c_str();
    properties.entry_point = project.entry_point().c_str();
    properties.entry_point_argc = static_cast<int>(argv.size());
    properties.entry_point_argv = argv.empty() ? nullptr : argv.data();
    _engine = TavrelEngineCreate(&properties);
  }
  ~TavrelEngine() {
    if (_engine != nullptr && _owned) TavrelEngineDestroy(_engine);
  }
  TavrelEngine(const TavrelEngine&) = delete;
  TavrelEngine& operator=(const TavrelEngine&) = delete;

  // Reloads the system's fonts.
  void ReloadSystemFonts() { TavrelEngineReloadSystemFonts(_engine); }

  // Runs `callback` once, after the engine's next frame; a later call replaces one that has not
  // run yet. The callback is kept here, so it goes with this object whether it ran or not.
  void SetNextFrameCallback(std::function<void()> callback) {
    _nextFrameCallback = std::move(callback);
    TavrelEngineSetNextFrameCallback(
        _engine,
        [](void* user_data) {
          auto* self = static_cast<TavrelEngine*>(user_data);
          std::function<void()> once = std::move(self->_nextFrameCallback);
          self->_nextFrameCallback = nullptr;
          if (once) once();
        },
        this);
  }

  // The registrar of a native extension by its registration name.
  TavrelRegistrarRef GetRegistrarForExtension(const std::string& name) {
    return TavrelEngineGetRegistrarForExtension(_engine, name.c_str());
  }

  TavrelEngineRef engine() const { return _engine; }

 private:
  friend class TavrelViewController;
  // The view controller owns the C engine from now on.
  TavrelEngineRef Release() {
    _owned = false;
    return _engine;
  }
  TavrelEngineRef _engine = nullptr;
  bool _owned = true;
  std::function<void()> _nextFrameCallback;
};

// The view of a view controller.
class TavrelView {
 public:
  explicit TavrelView(TavrelViewRef view) : _view(view) {}
  // The view's native window.
  TavrelNativeWindow GetNativeWindow() const { return TavrelViewGetNativeWindow(_view); }

 private:
  TavrelViewRef _view;
};

// A view of the given size that owns and runs an engine made from a project.
class TavrelViewController {
 public:
  TavrelViewController(int width, int height, const EngineProject& project)
      : _engine(std::make_unique<TavrelEngine>(project)) {
    if (_engine->engine() == nullptr) return;
    _controller = TavrelViewControllerCreate(width, height, _engine->Release());
    if (_controller == nullptr) {
      _engine.reset();
      return;
    }
    _view = std::make_unique<TavrelView>(TavrelViewControllerGetView(_controller));
  }
  ~TavrelViewController() {
    if (_controller != nullptr) TavrelViewControllerDestroy(_controller);
  }
  TavrelViewController(const TavrelViewController&) = delete;
  TavrelViewController& operator=(const TavrelViewController&) = delete;

  // The engine, or null when creation failed.
  TavrelEngine* engine() { return _controller != nullptr ? _engine.get() : nullptr; }
  // The view, or null when creation failed.
  TavrelView* view() { return _view.get(); }

  // Forces a new frame now.
  void ForceRedraw() { TavrelViewControllerForceRedraw(_controller); }

  // Offers a top-level window message; returns whether the engine handled it and its result.
  bool HandleTopLevelWindowProc(TavrelNativeWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                intptr_t* result) {
    if (_controller == nullptr) return false;
    return TavrelViewControllerHandleTopLevelWindowProc(_controller, window, message, wparam, lparam, result);
  }

 private:
  std::unique_ptr<TavrelEngine> _engine;
  TavrelViewControllerRef _controller = nullptr;
  std::unique_ptr<TavrelView> _view;
};

}  // namespace tavrel
