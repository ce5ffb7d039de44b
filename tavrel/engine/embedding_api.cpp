// The C embedding interface, implemented over the Qt engine.

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <memory>

#include "tavrel/engine/engine.h"
#include "tavrel_embedding.h"

// The view controller only owns the engine; destroying the controller destroys the engine.
struct TavrelViewController {
  std::unique_ptr<tavrel::engine::Engine> engine;
};

namespace {

// Engine handles are the engine objects themselves, cast back and forth without a lookup, so any
// non-null handle must come from TavrelEngineCreate.
tavrel::engine::Engine* toEngine(TavrelEngineRef engine) { return reinterpret_cast<tavrel::engine::Engine*>(engine); }
TavrelEngineRef toRef(tavrel::engine::Engine* engine) { return reinterpret_cast<TavrelEngineRef>(engine); }

QString text(const char* value) { return value != nullptr ? QString::fromUtf8(value) : QString(); }

}  // namespace

extern "C" {

TavrelEngineRef TavrelEngineCreate(const TavrelEngineProperties* properties) {
  // A properties block of another size is rejected, so a caller built against a different struct
  // layout gets NULL rather than misread fields.
  if (properties == nullptr || properties->struct_size != sizeof(TavrelEngineProperties) ||
      properties->app_library_path == nullptr || properties->app_library_path[0] == '\0') {
    return nullptr;
  }
  QStringList arguments;
  // A negative count gives no arguments. With a NULL argv, each counted argument becomes a null
  // text: argc 2 gives two empty entries.
  for (int i = 0; i < properties->entry_point_argc; ++i) {
    const char* argument = properties->entry_point_argv != nullptr ? properties->entry_point_argv[i] : nullptr;
    arguments.append(text(argument));
  }
  tavrel::engine::Engine::Paths paths{text(properties->assets_path), text(properties->icu_data_path),
                                      text(properties->app_library_path)};
  return toRef(new tavrel::engine::Engine(paths, text(properties->entry_point), arguments));
}

bool TavrelEngineDestroy(TavrelEngineRef engine) {
  if (engine == nullptr) return false;
  // Deletes the engine regardless of who holds it, so an engine that a view controller owns must
  // not be passed here.
  delete toEngine(engine);
  return true;
}

void TavrelEngineReloadSystemFonts(TavrelEngineRef engine) {
  if (engine != nullptr) toEngine(engine)->reloadSystemFonts();
}

void TavrelEngineSetNextFrameCallback(TavrelEngineRef engine, void (*callback)(void*), void* user_data) {
  if (engine != nullptr) toEngine(engine)->setNextFrameCallback(callback, user_data);
}

TavrelRegistrarRef TavrelEngineGetRegistrarForExtension(TavrelEngineRef engine, const char* name) {
  if (engine == nullptr || name == nullptr) return nullptr;
  return toEngine(engine)->registrar(name);
}

TavrelViewControllerRef TavrelViewControllerCreate(int width, int height, TavrelEngineRef engine) {
  if (engine == nullptr) return nullptr;
  auto controller = std::make_unique<TavrelViewController>();
  // The controller takes the engine before any check, so each early NULL return below deletes the
  // engine through the unique_ptr, as the interface promises.
  controller->engine.reset(toEngine(engine));
  // A negative size or a failed load ends here; a zero size still goes on to view creation.
  if (width < 0 || height < 0 || !controller->engine->load()) return nullptr;
  if (controller->engine->createView(width, height) == nullptr) return nullptr;
  // Runs only once the view exists; release then hands the controller, and with it the engine, to
  // the caller.
  controller->engine->run();
  return controller.release();
}

void TavrelViewControllerDestroy(TavrelViewControllerRef controller) { delete controller; }

TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef controller) {
  return controller != nullptr ? toRef(controller->engine.get()) : nullptr;
}

TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef controller) {
  // None once a host window that held the view has deleted it.
  return controller != nullptr ? reinterpret_cast<TavrelViewRef>(controller->engine->view()) : nullptr;
}

void TavrelViewControllerForceRedraw(TavrelViewControllerRef controller) {
  if (controller != nullptr) controller->engine->forceRedraw();
}

bool TavrelViewControllerHandleTopLevelWindowProc(TavrelViewControllerRef, TavrelNativeWindow, uint32_t, uintptr_t,
                                                  intptr_t, intptr_t*) {
  // Qt delivers the window's events itself; there are no window messages to offer.
  return false;
}

// The view handle is the engine's view pointer itself, so the native window is that same pointer.
TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef view) { return reinterpret_cast<void*>(view); }

uint32_t TavrelDesktopGetDpiForMonitor(intptr_t) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 96;
  // The monitor is ignored and the primary screen is measured: a device pixel ratio of 1.5 gives
  // qRound(144.0), that is 144, and no screen at all gives 96.
  return static_cast<uint32_t>(qRound(96.0 * screen->devicePixelRatio()));
}

void TavrelDesktopResyncOutputStreams(void) {
  // Only flushes the C standard streams; nothing is reopened.
  std::fflush(stdout);
  std::fflush(stderr);
}

TavrelMessengerRef TavrelRegistrarGetMessenger(TavrelRegistrarRef registrar) {
  return registrar != nullptr ? registrar->engine->messenger() : nullptr;
}

TavrelViewRef TavrelRegistrarGetView(TavrelRegistrarRef registrar) {
  if (registrar == nullptr) return nullptr;
  return reinterpret_cast<TavrelViewRef>(registrar->engine->view());
}

void TavrelRegistrarSetDestructionCallback(TavrelRegistrarRef registrar, void (*callback)(void*), void* user_data) {
  if (registrar != nullptr) registrar->engine->addDestructionCallback(callback, user_data);
}

void TavrelMessengerSetCallback(TavrelMessengerRef messenger, const char* channel, TavrelMessageCallback callback,
                                void* user_data) {
  // A NULL callback is passed on, which the interface defines as removing the channel's handler.
  if (messenger == nullptr || channel == nullptr) return;
  messenger->engine->setPlatformHandler(QString::fromUtf8(channel), callback, user_data);
}

bool TavrelMessengerSendResponse(TavrelMessengerRef messenger, const TavrelResponseHandle* handle, const uint8_t* data,
                                 size_t data_size) {
  // The bytes are copied into a QByteArray before the engine sees them, so the caller's buffer may
  // be freed once this returns.
  if (messenger == nullptr) return false;
  return messenger->engine->sendResponse(
      handle, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(data_size)));
}

bool TavrelMessengerSend(TavrelMessengerRef messenger, const char* channel, const uint8_t* data, size_t data_size) {
  if (messenger == nullptr || channel == nullptr) return false;
  return messenger->engine->sendToApp(
      QString::fromUtf8(channel), QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(data_size)));
}

}  // extern "C"
