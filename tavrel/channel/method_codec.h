#pragma once
// The standard method codec: a call is a method name with arguments, a reply is a value or an
// error with a code and a message, both encoded as CBOR.

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <optional>
#include <variant>

#include "tavrel/channel/platform_exception.h"

namespace tavrel {

struct MethodCall {
  QString method;
  QCborValue arguments;
};

namespace MethodCodec {

QByteArray encodeCall(const QString& method, const QCborValue& arguments);
// None when the bytes are not a call.
std::optional<MethodCall> decodeCall(const QByteArray& bytes);

QByteArray encodeSuccess(const QCborValue& result);
QByteArray encodeError(const QString& code, const QString& message, const QCborValue& details = {});
// The result of a call, or the failure it reported; a reply that cannot be decoded is a
// failure with the code "channel-error".
std::variant<QCborValue, PlatformException> decodeReply(const QByteArray& bytes);

// Events that an extension sends without being asked (state streams).
QByteArray encodeEvent(const QCborValue& event);
std::optional<QCborValue> decodeEvent(const QByteArray& bytes);

}  // namespace MethodCodec
}  // namespace tavrel
