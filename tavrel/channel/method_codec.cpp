/*
 * Encodes calls, replies and events as one-level CBOR maps and decodes them back through one
 * parser, which rejects anything that is not a top-level map. Bad bytes decode to none for calls
 * and events. Replies instead always decode to either a value or a PlatformException, so a caller
 * awaiting a reply always gets an outcome.
 */
#include "tavrel/channel/method_codec.h"

#include <QCborMap>

namespace tavrel::MethodCodec {

namespace {
constexpr QLatin1StringView kMethod{"method"};
constexpr QLatin1StringView kArguments{"args"};
constexpr QLatin1StringView kResult{"ok"};
constexpr QLatin1StringView kError{"error"};
constexpr QLatin1StringView kCode{"code"};
constexpr QLatin1StringView kMessage{"message"};
constexpr QLatin1StringView kDetails{"details"};
constexpr QLatin1StringView kEvent{"event"};

std::optional<QCborMap> decodeMap(const QByteArray& bytes) {
  QCborParserError error;
  const QCborValue value = QCborValue::fromCbor(bytes, &error);
  if (error.error != QCborError::NoError || !value.isMap()) return std::nullopt;
  return value.toMap();
}
}  // namespace

QByteArray encodeCall(const QString& method, const QCborValue& arguments) {
  QCborMap map;
  map.insert(kMethod, method);
  map.insert(kArguments, arguments);
  return map.toCborValue().toCbor();
}

std::optional<MethodCall> decodeCall(const QByteArray& bytes) {
  const auto map = decodeMap(bytes);
  // The arguments key may be missing; the call then carries an undefined value.
  if (!map || !map->value(kMethod).isString()) return std::nullopt;
  return MethodCall{map->value(kMethod).toString(), map->value(kArguments)};
}

QByteArray encodeSuccess(const QCborValue& result) {
  QCborMap map;
  map.insert(kResult, result);
  return map.toCborValue().toCbor();
}

QByteArray encodeError(const QString& code, const QString& message, const QCborValue& details) {
  QCborMap error;
  error.insert(kCode, code);
  error.insert(kMessage, message);
  // An undefined details value is left out, and it reads back as undefined anyway.
  if (!details.isUndefined()) error.insert(kDetails, details);
  QCborMap map;
  map.insert(kError, error);
  return map.toCborValue().toCbor();
}

std::variant<QCborValue, PlatformException> decodeReply(const QByteArray& bytes) {
  const auto map = decodeMap(bytes);
  if (!map)
    return PlatformException(QStringLiteral("channel-error"), QStringLiteral("The reply could not be decoded."));
  // An error key wins over a result key. A missing code becomes "unknown", and an error that is
  // not a map reads as code "unknown" with an empty message.
  if (map->contains(kError)) {
    const QCborMap error = map->value(kError).toMap();
    return PlatformException(error.value(kCode).toString(QStringLiteral("unknown")), error.value(kMessage).toString(),
                             error.value(kDetails));
  }
  // Only the key's presence is checked, not its value: encodeSuccess({}) stores an undefined
  // result, which still decodes as a success.
  if (!map->contains(kResult)) {
    return PlatformException(QStringLiteral("channel-error"), QStringLiteral("The reply holds no result."));
  }
  return map->value(kResult);
}

QByteArray encodeEvent(const QCborValue& event) {
  QCborMap map;
  map.insert(kEvent, event);
  return map.toCborValue().toCbor();
}

std::optional<QCborValue> decodeEvent(const QByteArray& bytes) {
  const auto map = decodeMap(bytes);
  if (!map || !map->contains(kEvent)) return std::nullopt;
  return map->value(kEvent);
}

}  // namespace tavrel::MethodCodec
