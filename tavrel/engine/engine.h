#pragma once
// The engine: runs one application library, owns its view and the messenger between the
// application and the native extensions. Hosts reach it through the C embedding interface;
// tests may make one directly.

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tavrel/engine/app_context.h"
#include "tavrel_embedding.h"

class QWidget;

namespace tavrel::engine {
class Engine;
}

struct TavrelRegistrar {
  tavrel::engine::Engine* engine;
  std::string name;
};

struct TavrelMessenger {
  tavrel::engine::Engine* engine;
};

namespace tavrel::engine {

class EngineView;

class TAVREL_EXPORT Engine : public AppContext {
  Q_OBJECT

 public:
  struct Paths {
    QString assets;
    QString icuData;
    QString appLibrary;
  };

  // An engine for the given project paths (relative ones against the program's folder),
  // entry routine name (empty: "main") and entry arguments.
  Engine(const Paths& paths, QString entryPoint, QStringList arguments);
  ~Engine() override;

  // Loads the application library and resolves its entry routine; false when either fails.
  bool load();
  // Makes the view of the given size (physical pixels); the view belongs to the engine.
  QWidget* createView(int width, int height);
  // Makes the fonts below the assets folder's "fonts" the application's own, then calls the
  // application's entry routine on the event loop (once, later).
  void run();
  // The families of the fonts that run() found below the assets folder.
  const QStringList& assetFontFamilies() const { return _assetFontFamilies; }

  TavrelRegistrar* registrar(const char* name);
  // Runs at destruction, before the messenger goes (extensions free their objects).
  void addDestructionCallback(void (*callback)(void*), void* userData);
  TavrelMessenger* messenger() { return &_messenger; }

  void setNextFrameCallback(void (*callback)(void*), void* userData);
  // Draws a frame now, also while the view is hidden.
  void forceRedraw();
  void reloadSystemFonts();

  // Extension side of the messenger.
  void setPlatformHandler(const QString& channel, TavrelMessageCallback callback, void* userData);
  bool sendResponse(const TavrelResponseHandle* handle, const QByteArray& data);
  bool sendToApp(const QString& channel, const QByteArray& data);

  // AppContext
  QWidget* view() const override;
  QString assetPath(const QString& name) const override;
  QLocale preferredLocale() const override;
  // Replaces the device's preferred locale (tests stand in for the user's settings).
  void setPreferredLocale(std::optional<QLocale> locale) { _preferredLocale = std::move(locale); }
  QStringList entryArguments() const override { return _arguments; }
  void send(const QString& channel, const QByteArray& message, ReplyCallback reply) override;
  void setHandler(const QString& channel, MessageHandler handler) override;
  // The view has presented a frame: runs the next-frame callback, once.
  void notifyFrame();

  const Paths& paths() const { return _paths; }
  QString resolve(const QString& path) const;

 private:
  void loadAssetFonts();

  struct PlatformHandler {
    TavrelMessageCallback callback = nullptr;
    void* userData = nullptr;
  };

  Paths _paths;
  QString _entryPoint;
  QStringList _arguments;
  QLibrary _library;
  using Entry = void (*)(int argc, const char** argv);
  Entry _entry = nullptr;
  // The engine's own until a host re-parents it into its window; whichever goes first takes it.
  QPointer<EngineView> _view;
  TavrelMessenger _messenger{this};
  std::map<std::string, std::unique_ptr<TavrelRegistrar>> _registrars;
  QHash<QString, PlatformHandler> _platformHandlers;
  QHash<QString, MessageHandler> _appHandlers;
  // A response handle is its call's number, never dereferenced and never reused, so a handle
  // that was answered already (or never given out) matches no pending reply.
  std::map<quintptr, ReplyCallback> _pending;
  quintptr _nextReplyId = 1;
  void (*_frameCallback)(void*) = nullptr;
  void* _frameUserData = nullptr;
  std::vector<std::pair<void (*)(void*), void*>> _destructionCallbacks;
  std::optional<QLocale> _preferredLocale;
  QStringList _assetFontFamilies;
  std::vector<QByteArray> _argvStorage;
  std::vector<const char*> _argv;
};

}  // namespace tavrel::engine
