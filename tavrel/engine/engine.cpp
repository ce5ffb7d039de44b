#include "tavrel/engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTimer>

#include "tavrel/engine/engine_view.h"

namespace tavrel::engine {

namespace {
constexpr char kEntryPrefix[] = "tavrel_entry_";
}

Engine::Engine(const Paths& paths, QString entryPoint, QStringList arguments)
    : paths_(paths),
      entryPoint_(entryPoint.isEmpty() ? QStringLiteral("main") : std::move(entryPoint)),
      arguments_(std::move(arguments)) {}

Engine::~Engine() {
  if (AppContext::current() == this) AppContext::setCurrent(nullptr);
  while (!destructionCallbacks_.empty()) {
    const auto [callback, userData] = destructionCallbacks_.back();
    destructionCallbacks_.pop_back();
    callback(userData);
  }
  // Replies still pending go nowhere: the application goes with the engine.
  pending_.clear();
  appHandlers_.clear();
  delete view_.data();
  // The library stays mapped: code of the application may still be referenced by Qt's
  // metatype registry until the process ends.
}

QString Engine::resolve(const QString& path) const {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool Engine::load() {
  library_.setFileName(resolve(paths_.appLibrary));
  library_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library_.load()) {
    qWarning("tavrel: cannot load the application library: %s", qPrintable(library_.errorString()));
    return false;
  }
  const QByteArray symbol = QByteArray(kEntryPrefix) + entryPoint_.toUtf8();
  entry_ = reinterpret_cast<Entry>(library_.resolve(symbol.constData()));
  if (entry_ == nullptr) {
    qWarning("tavrel: the application library has no entry routine %s", symbol.constData());
    return false;
  }
  return true;
}

QWidget* Engine::createView(int width, int height) {
  delete view_.data();
  view_ = new EngineView(this);
  const qreal ratio = view_->devicePixelRatioF();
  view_->resize(qRound(width / ratio), qRound(height / ratio));
  return view_;
}

void Engine::loadAssetFonts() {
  // The project ships the faces its text is written in, so that text looks the same whatever the
  // machine has installed. Each file is added once per process, however many engines run.
  static QHash<QString, QStringList> loaded;
  assetFontFamilies_.clear();
  if (paths_.assets.isEmpty()) return;
  const QDir folder(assetPath(QStringLiteral("fonts")));
  const QStringList files =
      folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const QString path = folder.absoluteFilePath(file);
    auto known = loaded.constFind(path);
    if (known == loaded.constEnd()) {
      const int id = QFontDatabase::addApplicationFont(path);
      if (id < 0) qWarning("tavrel: cannot load the font %s", qPrintable(path));
      known = loaded.insert(path, id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id));
    }
    for (const QString& family : *known) {
      if (!assetFontFamilies_.contains(family)) assetFontFamilies_.append(family);
    }
  }
}

void Engine::run() {
  loadAssetFonts();
  AppContext::setCurrent(this);
  argvStorage_.clear();
  argv_.clear();
  for (const QString& argument : arguments_) argvStorage_.push_back(argument.toUtf8());
  for (const QByteArray& argument : argvStorage_) argv_.push_back(argument.constData());
  QTimer::singleShot(0, this, [this] {
    if (entry_ != nullptr) entry_(static_cast<int>(argv_.size()), argv_.data());
  });
}

TavrelRegistrar* Engine::registrar(const char* name) {
  auto& slot = registrars_[name];
  if (!slot) slot = std::make_unique<TavrelRegistrar>(TavrelRegistrar{this, name});
  return slot.get();
}

void Engine::addDestructionCallback(void (*callback)(void*), void* userData) {
  if (callback != nullptr) destructionCallbacks_.emplace_back(callback, userData);
}

void Engine::setNextFrameCallback(void (*callback)(void*), void* userData) {
  frameCallback_ = callback;
  frameUserData_ = userData;
}

void Engine::notifyFrame() {
  if (frameCallback_ == nullptr) return;
  auto* callback = std::exchange(frameCallback_, nullptr);
  void* userData = std::exchange(frameUserData_, nullptr);
  // After the frame, never inside the paint.
  QTimer::singleShot(0, this, [callback, userData] { callback(userData); });
}

void Engine::forceRedraw() {
  if (!view_) return;
  if (view_->isVisible()) {
    view_->repaint();
  } else {
    // A hidden view still draws its frame, off screen.
    (void)view_->grab();
  }
}

void Engine::reloadSystemFonts() {
  Q_EMIT fontsChanged();
  if (view_) view_->update();
}

void Engine::setPlatformHandler(const QString& channel, TavrelMessageCallback callback, void* userData) {
  if (callback == nullptr) {
    platformHandlers_.remove(channel);
  } else {
    platformHandlers_.insert(channel, PlatformHandler{callback, userData});
  }
}

void Engine::send(const QString& channel, const QByteArray& message, ReplyCallback reply) {
  const quintptr id = nextReplyId_++;
  pending_.emplace(id, std::move(reply));
  // Delivered on the event loop, never inside the sender's call.
  QTimer::singleShot(0, this, [this, channel, message, id] {
    if (!pending_.contains(id)) return;
    const auto handler = platformHandlers_.constFind(channel);
    if (handler == platformHandlers_.constEnd()) {
      auto node = pending_.extract(id);
      node.mapped()(std::nullopt);
      return;
    }
    const QByteArray channelName = channel.toUtf8();
    TavrelPlatformMessage platformMessage{};
    platformMessage.struct_size = sizeof(platformMessage);
    platformMessage.channel = channelName.constData();
    platformMessage.message = reinterpret_cast<const uint8_t*>(message.constData());
    platformMessage.message_size = static_cast<size_t>(message.size());
    platformMessage.response_handle = reinterpret_cast<const TavrelResponseHandle*>(id);
    handler->callback(&messenger_, &platformMessage, handler->userData);
  });
}

bool Engine::sendResponse(const TavrelResponseHandle* handle, const QByteArray& data) {
  auto node = pending_.extract(reinterpret_cast<quintptr>(handle));
  if (node.empty()) return false;
  QTimer::singleShot(0, this, [reply = std::move(node.mapped()), data] { reply(data); });
  return true;
}

bool Engine::sendToApp(const QString& channel, const QByteArray& data) {
  QTimer::singleShot(0, this, [this, channel, data] {
    const auto handler = appHandlers_.constFind(channel);
    if (handler != appHandlers_.constEnd()) {
      const MessageHandler copy = *handler;
      copy(data);
    }
  });
  return true;
}

void Engine::setHandler(const QString& channel, MessageHandler handler) {
  if (handler) {
    appHandlers_.insert(channel, std::move(handler));
  } else {
    appHandlers_.remove(channel);
  }
}

QWidget* Engine::view() const { return view_; }

QString Engine::assetPath(const QString& name) const { return QDir(resolve(paths_.assets)).filePath(name); }

QLocale Engine::preferredLocale() const {
  if (preferredLocale_) return *preferredLocale_;
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? QLocale::system() : QLocale(languages.first());
}

}  // namespace tavrel::engine
