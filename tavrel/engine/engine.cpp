/*
 * Runs one application library and carries messages between it and native extensions. Call order:
 * load() resolves the entry routine, createView() makes the view, and run() makes this engine the
 * current AppContext and calls the entry on a later event-loop turn. Application messages from
 * send() are stored in _pending under a rising numeric id and handed to the channel's platform
 * handler on the event loop. The extension answers through sendResponse() with that id as its
 * handle, and the reply runs one turn later. Events go the other way through sendToApp() to the
 * handlers set with setHandler(); the destructor runs the extensions' destruction callbacks, then
 * drops pending replies and handlers.
 */
#include "tavrel/engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTimer>

#include "tavrel/engine/engine_view.h"

namespace tavrel::engine {

namespace {
// The resolved symbol is this prefix followed by the entry point name: the default "main" gives
// "tavrel_entry_main".
constexpr char kEntryPrefix[] = "tavrel_entry_";
}

// An empty entry point name falls back to "main"; a given one is moved in unchanged.
Engine::Engine(const Paths& paths, QString entryPoint, QStringList arguments)
    : _paths(paths),
      _entryPoint(entryPoint.isEmpty() ? QStringLiteral("main") : std::move(entryPoint)),
      _arguments(std::move(arguments)) {}

Engine::~Engine() {
  // Clears the current context only when it is this engine, so another engine made current later
  // stays current.
  if (AppContext::current() == this) AppContext::setCurrent(nullptr);
  // Callbacks run newest first. Each is popped before it is called, so a callback that registers
  // another also gets that one run by this same loop.
  while (!_destructionCallbacks.empty()) {
    const auto [callback, userData] = _destructionCallbacks.back();
    _destructionCallbacks.pop_back();
    callback(userData);
  }
  // Replies still pending go nowhere: the application goes with the engine.
  _pending.clear();
  _appHandlers.clear();
  // The QPointer is null when a host window already deleted the view, and deleting null does
  // nothing.
  delete _view.data();
  // The library stays mapped: code of the application may still be referenced by Qt's
  // metatype registry until the process ends.
}

QString Engine::resolve(const QString& path) const {
  // Empty and absolute paths come back unchanged; a relative "assets" becomes "<program
  // folder>/assets".
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool Engine::load() {
  _library.setFileName(resolve(_paths.appLibrary));
  // ResolveAllSymbolsHint asks the loader to bind every symbol at load time, so unresolved symbols
  // fail here rather than later.
  _library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!_library.load()) {
    qWarning("tavrel: cannot load the application library: %s", qPrintable(_library.errorString()));
    return false;
  }
  // For example, entry point "game" looks up "tavrel_entry_game".
  const QByteArray symbol = QByteArray(kEntryPrefix) + _entryPoint.toUtf8();
  _entry = reinterpret_cast<Entry>(_library.resolve(symbol.constData()));
  if (_entry == nullptr) {
    qWarning("tavrel: the application library has no entry routine %s", symbol.constData());
    return false;
  }
  return true;
}

QWidget* Engine::createView(int width, int height) {
  // A second call replaces the first view; the pointer handed out earlier then refers to a deleted
  // widget.
  delete _view.data();
  _view = new EngineView(this);
  const qreal ratio = _view->devicePixelRatioF();
  // The sizes are physical pixels and the widget takes device-independent ones: 1920x1080 at ratio
  // 2 gives 960x540, and odd results are rounded.
  _view->resize(qRound(width / ratio), qRound(height / ratio));
  return _view;
}

void Engine::loadAssetFonts() {
  // The project ships the faces its text is written in, so that text looks the same whatever the
  // machine has installed. Each file is added once per process, however many engines run.
  static QHash<QString, QStringList> loaded;
  _assetFontFamilies.clear();
  // With no assets folder, the family list stays empty.
  if (_paths.assets.isEmpty()) return;
  const QDir folder(assetPath(QStringLiteral("fonts")));
  const QStringList files =
      folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const QString path = folder.absoluteFilePath(file);
    auto known = loaded.constFind(path);
    if (known == loaded.constEnd()) {
      const int id = QFontDatabase::addApplicationFont(path);
      if (id < 0) qWarning("tavrel: cannot load the font %s", qPrintable(path));
      // A file that fails to load is cached with no families, so it is neither retried nor warned
      // about twice in one process.
      known = loaded.insert(path, id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id));
    }
    for (const QString& family : *known) {
      // Several files of one family, such as its regular and bold faces, add the family name only
      // once.
      if (!_assetFontFamilies.contains(family)) _assetFontFamilies.append(family);
    }
  }
}

void Engine::run() {
  loadAssetFonts();
  // The context is set before the entry runs, so application code calling AppContext::current()
  // finds this engine.
  AppContext::setCurrent(this);
  _argvStorage.clear();
  _argv.clear();
  // The UTF-8 bytes must outlive the entry call because _argv points into them. No null terminator
  // is appended, so argc is the only bound.
  for (const QString& argument : _arguments) _argvStorage.push_back(argument.toUtf8());
  // Pointers are taken only after every argument is stored, so they point into the final storage.
  for (const QByteArray& argument : _argvStorage) _argv.push_back(argument.constData());
  // With `this` as context, the call is dropped if the engine dies before the turn comes; run()
  // itself returns before the entry starts.
  QTimer::singleShot(0, this, [this] {
    if (_entry != nullptr) _entry(static_cast<int>(_argv.size()), _argv.data());
  });
}

TavrelRegistrar* Engine::registrar(const char* name) {
  // A std::string key is built from `name`, so one name always yields the same registrar. The
  // unique_ptr keeps its address stable while the map grows.
  auto& slot = _registrars[name];
  if (!slot) slot = std::make_unique<TavrelRegistrar>(TavrelRegistrar{this, name});
  return slot.get();
}

void Engine::addDestructionCallback(void (*callback)(void*), void* userData) {
  // A null callback is ignored rather than stored.
  if (callback != nullptr) _destructionCallbacks.emplace_back(callback, userData);
}

void Engine::setNextFrameCallback(void (*callback)(void*), void* userData) {
  // Only one callback waits at a time; setting another before a frame replaces the first, which
  // then never runs.
  _frameCallback = callback;
  _frameUserData = userData;
}

void Engine::notifyFrame() {
  if (_frameCallback == nullptr) return;
  // The slot is cleared before scheduling, so each callback runs once. One that sets a new
  // callback waits for a later frame.
  auto* callback = std::exchange(_frameCallback, nullptr);
  void* userData = std::exchange(_frameUserData, nullptr);
  // After the frame, never inside the paint.
  QTimer::singleShot(0, this, [callback, userData] { callback(userData); });
}

void Engine::forceRedraw() {
  if (!_view) return;
  if (_view->isVisible()) {
    // repaint() paints synchronously, so the view's paintEvent, and with it notifyFrame(), has run
    // when this returns.
    _view->repaint();
  } else {
    // A hidden view still draws its frame, off screen.
    (void)_view->grab();
  }
}

void Engine::reloadSystemFonts() {
  Q_EMIT fontsChanged();
  if (_view) _view->update();
}

void Engine::setPlatformHandler(const QString& channel, TavrelMessageCallback callback, void* userData) {
  // A null callback unregisters the channel; a second registration replaces the first.
  if (callback == nullptr) {
    _platformHandlers.remove(channel);
  } else {
    _platformHandlers.insert(channel, PlatformHandler{callback, userData});
  }
}

void Engine::send(const QString& channel, const QByteArray& message, ReplyCallback reply) {
  // Ids start at 1 and only grow, so a handle is never reused within this engine.
  const quintptr id = _nextReplyId++;
  _pending.emplace(id, std::move(reply));
  // Delivered on the event loop, never inside the sender's call.
  QTimer::singleShot(0, this, [this, channel, message, id] {
    // Skips delivery when the pending reply was removed before this turn came.
    if (!_pending.contains(id)) return;
    const auto handler = _platformHandlers.constFind(channel);
    if (handler == _platformHandlers.constEnd()) {
      // With no handler, the reply gets nullopt, which MethodChannel turns into a "channel-error".
      auto node = _pending.extract(id);
      node.mapped()(std::nullopt);
      return;
    }
    // The channel and message pointers stay valid only during the handler call below, since they
    // point into this local and the captured copy.
    const QByteArray channelName = channel.toUtf8();
    TavrelPlatformMessage platformMessage{};
    platformMessage.struct_size = sizeof(platformMessage);
    platformMessage.channel = channelName.constData();
    platformMessage.message = reinterpret_cast<const uint8_t*>(message.constData());
    platformMessage.message_size = static_cast<size_t>(message.size());
    // The handle carries the id itself; the extension passes it back to sendResponse() to answer.
    platformMessage.response_handle = reinterpret_cast<const TavrelResponseHandle*>(id);
    handler->callback(&_messenger, &platformMessage, handler->userData);
  });
}

bool Engine::sendResponse(const TavrelResponseHandle* handle, const QByteArray& data) {
  // An unknown handle, or one already answered, finds no node, and the call returns false.
  auto node = _pending.extract(reinterpret_cast<quintptr>(handle));
  if (node.empty()) return false;
  // The reply is moved out of the map now and runs on a later turn, never inside the extension's
  // call.
  QTimer::singleShot(0, this, [reply = std::move(node.mapped()), data] { reply(data); });
  return true;
}

bool Engine::sendToApp(const QString& channel, const QByteArray& data) {
  // Always reports true, even when no handler exists for the channel; delivery is checked only
  // when the turn comes.
  QTimer::singleShot(0, this, [this, channel, data] {
    const auto handler = _appHandlers.constFind(channel);
    if (handler != _appHandlers.constEnd()) {
      // A copy runs, so a handler that replaces or removes itself through setHandler() does not
      // destroy the function that is executing.
      const MessageHandler copy = *handler;
      copy(data);
    }
  });
  return true;
}

void Engine::setHandler(const QString& channel, MessageHandler handler) {
  // An empty function unregisters the channel.
  if (handler) {
    _appHandlers.insert(channel, std::move(handler));
  } else {
    _appHandlers.remove(channel);
  }
}

QWidget* Engine::view() const { return _view; }

QString Engine::assetPath(const QString& name) const { return QDir(resolve(_paths.assets)).filePath(name); }

QLocale Engine::preferredLocale() const {
  // A locale set with setPreferredLocale() wins; otherwise the system's first UI language is used,
  // so ["de-CH", "en"] gives de-CH. An empty list falls back to QLocale::system().
  if (_preferredLocale) return *_preferredLocale;
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? QLocale::system() : QLocale(languages.first());
}

}  // namespace tavrel::engine
