#pragma once
// The extension side of a named channel, over the engine's C messenger: decodes calls, lets a
// handler answer them now or later, and sends events to the application.

#include <QCborValue>
#include <QString>
#include <functional>
#include <memory>

#include "tavrel/channel/method_codec.h"
#include "tavrel_embedding.h"

namespace tavrel {

// The answer to one call; answer it once. Dropping it unanswered answers "channel-error".
class MethodResult {
 public:
  MethodResult(TavrelMessengerRef messenger, const TavrelResponseHandle* handle);
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(const QCborValue& result = {});
  void error(const QString& code, const QString& message, const QCborValue& details = {});
  void notImplemented(const QString& method);
  // Lets the call go unanswered, once its engine has stopped and the messenger is gone.
  void abandon() { _handle = nullptr; }

 private:
  void send(const QByteArray& bytes);
  TavrelMessengerRef _messenger;
  const TavrelResponseHandle* _handle;
};

class ExtensionChannel {
 public:
  using Handler = std::function<void(const MethodCall& call, std::shared_ptr<MethodResult> result)>;

  ExtensionChannel(TavrelMessengerRef messenger, QString name);
  ~ExtensionChannel();
  ExtensionChannel(const ExtensionChannel&) = delete;
  ExtensionChannel& operator=(const ExtensionChannel&) = delete;

  // Handles every call on the channel (on the main thread).
  void setMethodHandler(Handler handler);
  // Sends an event to the application's listener of `channel`.
  bool sendEvent(const QString& channel, const QCborValue& event) const;

  TavrelMessengerRef messenger() const { return _messenger; }

 private:
  static void onMessage(TavrelMessengerRef messenger, const TavrelPlatformMessage* message, void* user_data);
  TavrelMessengerRef _messenger;
  QByteArray _name;
  Handler _handler;
};

// Hands an extension object to the engine of `registrar`: it is destroyed with the engine,
// while the messenger still exists.
template <typename T>
T* ownByEngine(TavrelRegistrarRef registrar, std::unique_ptr<T> object) {
  T* raw = object.release();
  TavrelRegistrarSetDestructionCallback(
      registrar, [](void* data) { delete static_cast<T*>(data); }, raw);
  return raw;
}

}  // namespace tavrel
