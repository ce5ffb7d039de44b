#pragma once
// What a running application reaches of its engine: the view it mounts its root into, its
// assets, the device locale, lifecycle notices and the application side of the messenger.

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "tavrel_embedding.h"

class QWidget;

namespace tavrel {

enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

class TAVREL_EXPORT AppContext : public QObject {
  Q_OBJECT

 public:
  // A reply from an extension; none when no extension handles the channel.
  using ReplyCallback = std::function<void(std::optional<QByteArray>)>;
  // A message from an extension on a channel the application listens to.
  using MessageHandler = std::function<void(const QByteArray&)>;

  // The context of the application the engine runs; null when no engine runs one.
  static AppContext* current();
  // Installs the current context (the engine does, and so do tests).
  static void setCurrent(AppContext* context);

  // The engine's view: the application mounts its root widget into it.
  virtual QWidget* view() const = 0;
  // The absolute path of an asset, given as its path below the assets folder ("assets/icons/home.svg").
  virtual QString assetPath(const QString& name) const = 0;
  // The first of the user's preferred locales.
  virtual QLocale preferredLocale() const = 0;
  // The entry routine's arguments, as the host handed them over.
  virtual QStringList entryArguments() const = 0;

  // Sends a message to the extension that handles `channel`; the reply always arrives later, on
  // the event loop (none when nobody handles the channel).
  virtual void send(const QString& channel, const QByteArray& message, ReplyCallback reply) = 0;
  // Sets (or with an empty handler removes) the application's handler of messages that
  // extensions send on `channel`.
  virtual void setHandler(const QString& channel, MessageHandler handler) = 0;

 Q_SIGNALS:
  // The application's lifecycle state changed.
  void lifecycleChanged(tavrel::AppLifecycle state);
  // The engine asks the application to reload the system's fonts.
  void fontsChanged();

 protected:
  using QObject::QObject;
};

}  // namespace tavrel
