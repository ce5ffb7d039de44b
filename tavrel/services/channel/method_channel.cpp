/*
 * Application side of named channels. MethodChannel::invoke encodes a call, sends it through the
 * AppContext, and suspends until a ReplyBox signals the reply. It then decodes either a result or
 * the extension's PlatformException. EventChannel registers a decoding listener on the context in
 * its constructor and removes it in its destructor.
 */
#include "tavrel/services/channel/method_channel.h"

#include <qcorosignal.h>

#include <QPointer>
#include <memory>

#include "tavrel/channel/method_codec.h"
#include "tavrel/engine/app_context.h"

namespace tavrel {

namespace {
// Carries one reply from the messenger's callback into the awaiting coroutine.
class ReplyBox : public QObject {
  Q_OBJECT
 public:
  // Stays nullopt when no platform handler took the call.
  std::optional<QByteArray> reply;
 Q_SIGNALS:
  void arrived();
};
}  // namespace

MethodChannel::MethodChannel(QString name) : MethodChannel(std::move(name), AppContext::current()) {}

MethodChannel::MethodChannel(QString name, AppContext* context) : _name(std::move(name)), _context(context) {}

QCoro::Task<QCborValue> MethodChannel::invoke(const QString& method, const QCborValue& arguments) const {
  if (_context == nullptr) {
    throw PlatformException(QStringLiteral("channel-error"),
                            QStringLiteral("No engine runs, so channel %1 cannot be reached.").arg(_name));
  }
  // Copied: `this` and the caller's texts may be gone when the reply arrives.
  const QString channel = _name;
  const QString called = method;
  // The box lives in the coroutine frame; the QPointer lets a reply that arrives after the frame
  // is gone do nothing.
  auto box = std::make_unique<ReplyBox>();
  QPointer<ReplyBox> target = box.get();
  _context->send(channel, MethodCodec::encodeCall(method, arguments), [target](std::optional<QByteArray> reply) {
    if (!target) return;
    target->reply = std::move(reply);
    Q_EMIT target->arrived();
  });
  // The messenger always answers later on the event loop, never inside send().
  co_await qCoro(box.get(), &ReplyBox::arrived);
  // A nullopt reply means the engine found no platform handler for the channel.
  if (!box->reply) {
    throw PlatformException(QStringLiteral("channel-error"),
                            QStringLiteral("No extension handles channel %1 (method %2).").arg(channel, called));
  }
  auto decoded = MethodCodec::decodeReply(*box->reply);
  // A failure that the extension encoded is rethrown to the awaiting caller.
  if (auto* failure = std::get_if<PlatformException>(&decoded)) throw *failure;
  co_return std::get<QCborValue>(std::move(decoded));
}

EventChannel::EventChannel(QString name, Listener listener, AppContext* context)
    : _name(std::move(name)), _context(context != nullptr ? context : AppContext::current()) {
  // With no context, the listener is never registered and never called.
  if (_context == nullptr) return;
  _context->setHandler(_name, [listener = std::move(listener)](const QByteArray& bytes) {
    // Event bytes that fail to decode are dropped without a call.
    if (auto event = MethodCodec::decodeEvent(bytes)) listener(*event);
  });
}

EventChannel::~EventChannel() {
  // An empty handler unregisters the name on the same context it was registered on.
  if (_context != nullptr) _context->setHandler(_name, {});
}

}  // namespace tavrel

#include "method_channel.moc"
