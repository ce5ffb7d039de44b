/*
 * Bridges the messenger's C callbacks to C++ handlers. ExtensionChannel registers onMessage for
 * its name, decodes each incoming call, and hands it to the handler along with a shared
 * MethodResult. That MethodResult sends at most one response and, if dropped unanswered, sends an
 * error, so every call is answered exactly once.
 */
#include "tavrel/channel/extension_channel.h"

namespace tavrel {

MethodResult::MethodResult(TavrelMessengerRef messenger, const TavrelResponseHandle* handle)
    : _messenger(messenger), _handle(handle) {}

// A result destroyed before any answer still replies, so the caller never waits forever on a call
// the handler ignored.
MethodResult::~MethodResult() {
  if (_handle != nullptr) {
    send(MethodCodec::encodeError(QStringLiteral("channel-error"), QStringLiteral("The extension gave no answer.")));
  }
}

void MethodResult::success(const QCborValue& result) { send(MethodCodec::encodeSuccess(result)); }

void MethodResult::error(const QString& code, const QString& message, const QCborValue& details) {
  send(MethodCodec::encodeError(code, message, details));
}

// Reports an unknown method name as a not-implemented error.
void MethodResult::notImplemented(const QString& method) {
  error(QStringLiteral("not-implemented"), QStringLiteral("No method %1 on this channel.").arg(method));
}

void MethodResult::send(const QByteArray& bytes) {
  if (_handle == nullptr) return;
  TavrelMessengerSendResponse(_messenger, _handle, reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()));
  // Clearing the handle makes later success or error calls do nothing and keeps the destructor
  // from replying a second time.
  _handle = nullptr;
}

// The name is kept as UTF-8 bytes so the pointer given to the messenger stays valid for the
// channel's life.
ExtensionChannel::ExtensionChannel(TavrelMessengerRef messenger, QString name)
    : _messenger(messenger), _name(name.toUtf8()) {}

ExtensionChannel::~ExtensionChannel() {
  // Unregisters only if a handler was set, so the messenger keeps no pointer to this destroyed
  // object.
  if (_handler) TavrelMessengerSetCallback(_messenger, _name.constData(), nullptr, nullptr);
}

void ExtensionChannel::setMethodHandler(Handler handler) {
  _handler = std::move(handler);
  // An empty handler unregisters; otherwise this object is the callback's user data and must
  // outlive the registration.
  TavrelMessengerSetCallback(_messenger, _name.constData(), _handler ? &ExtensionChannel::onMessage : nullptr, this);
}

bool ExtensionChannel::sendEvent(const QString& channel, const QCborValue& event) const {
  const QByteArray bytes = MethodCodec::encodeEvent(event);
  // Events go to the named channel, not this one, and the return value is the messenger's send
  // result.
  return TavrelMessengerSend(_messenger, channel.toUtf8().constData(),
                             reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

void ExtensionChannel::onMessage(TavrelMessengerRef messenger, const TavrelPlatformMessage* message, void* user_data) {
  auto* self = static_cast<ExtensionChannel*>(user_data);
  // Shared ownership lets the handler keep the result and answer later, after this callback
  // returns.
  auto result = std::make_shared<MethodResult>(messenger, message->response_handle);
  const auto call = MethodCodec::decodeCall(
      QByteArray(reinterpret_cast<const char*>(message->message), static_cast<qsizetype>(message->message_size)));
  if (!call) {
    result->error(QStringLiteral("channel-error"), QStringLiteral("The message is not a method call."));
    // Returning drops the only reference; the handle is already cleared, so the destructor sends
    // nothing more.
    return;
  }
  self->_handler(*call, std::move(result));
}

}  // namespace tavrel
