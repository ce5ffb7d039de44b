/*
 * Converts document values between the application's QVariant form and the CBOR form used on the
 * cloud channel, and converts QDateTime to and from Timestamp. encode walks a value recursively
 * and throws std::invalid_argument on any type it cannot map. decode walks the CBOR back and never
 * throws. A round trip does not always return the same type: every integer type comes back as
 * qint64, a float as double, and a QDateTime as a Timestamp.
 */
#include "tavrel/services/cloud/cloud_values.h"

#include <QCborArray>
#include <QCborMap>
#include <QTimeZone>
#include <limits>
#include <stdexcept>

#include "tavrel/channel/cloud_database_protocol.h"

namespace tavrel {

// Worked example: ms = -1500 gives seconds = -1 and rest = -500 by truncation, which the fix-up
// turns into seconds = -2 and rest = 500, i.e. -2 s + 0.5 s.
Timestamp Timestamp::fromDateTime(const QDateTime& date) {
  if (!date.isValid()) return {};
  const qint64 ms = date.toMSecsSinceEpoch();
  // Floor division, so instants before the epoch keep a nanosecond part in [0, 1e9).
  qint64 seconds = ms / 1000;
  qint64 rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  return {seconds, static_cast<qint32>(rest * 1'000'000)};
}

QDateTime Timestamp::toDateTime() const {
  // Nanoseconds below the millisecond are truncated; {-2, 500000000} gives -2000 + 500 = -1500 ms.
  return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1'000'000, QTimeZone::utc());
}

namespace cloudcodec {

namespace protocol = cloud_database_protocol;

QCborValue encode(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    // A null QString or QByteArray is still a text or bytes; only a value without content is null.
    if (value.metaType().id() == QMetaType::QString) return QCborValue(QString());
    if (value.metaType().id() == QMetaType::QByteArray) return QCborValue(QByteArray());
    return QCborValue(QCborValue::Null);
  }
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return QCborValue(value.toBool());
    // Every signed type and every unsigned type up to UInt fits in qint64 without loss.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong n = value.toULongLong();
      // Unsigned values above INT64_MAX throw rather than wrap; 2^63 - 1 passes, 2^63 throws.
      if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
        throw std::invalid_argument("an integer beyond 64-bit signed range");
      }
      return QCborValue(static_cast<qint64>(n));
    }
    case QMetaType::Float:
    case QMetaType::Double:
      return QCborValue(value.toDouble());
    case QMetaType::QString:
      return QCborValue(value.toString());
    case QMetaType::QByteArray:
      return QCborValue(value.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      QCborArray array;
      for (const QVariant& item : value.toList()) array.append(encode(item));
      return array;
    }
    case QMetaType::QVariantMap:
      return encode(value.toMap());
    case QMetaType::QDateTime:
      // Dates travel as Timestamp at millisecond precision, so decode hands back a Timestamp, not
      // a QDateTime.
      return encode(QVariant::fromValue(Timestamp::fromDateTime(value.toDateTime())));
    case QMetaType::Nullptr:
      return QCborValue(QCborValue::Null);
    default:
      break;
  }
  // Custom metatypes have no fixed id for the switch, so they are matched here after it.
  if (value.metaType() == QMetaType::fromType<Timestamp>()) {
    const auto t = value.value<Timestamp>();
    return protocol::encodeInstant({t.seconds, t.nanoseconds});
  }
  // Any FieldValue becomes the server-timestamp marker; its kind is not consulted.
  if (value.metaType() == QMetaType::fromType<FieldValue>()) return protocol::encodeServerTimestamp();
  throw std::invalid_argument(std::string("a document cannot hold a value of type ") + value.typeName());
}

QCborMap encode(const DocumentData& data) {
  QCborMap map;
  // Each entry is encoded through the QVariant overload, so nested maps and lists recurse.
  for (auto it = data.cbegin(); it != data.cend(); ++it) map.insert(it.key(), encode(it.value()));
  return map;
}

QVariant decode(const QCborValue& value) {
  switch (value.type()) {
    case QCborValue::False:
      return false;
    case QCborValue::True:
      return true;
    // Integers always decode as qint64, whatever type was encoded.
    case QCborValue::Integer:
      return value.toInteger();
    case QCborValue::Double:
      return value.toDouble();
    case QCborValue::String:
      return value.toString();
    case QCborValue::ByteArray:
      return value.toByteArray();
    case QCborValue::Array: {
      QVariantList list;
      for (const QCborValue& item : value.toArray()) list.append(decode(item));
      return list;
    }
    case QCborValue::Map:
      return decodeMap(value);
    case QCborValue::Tag:
      // The instant form is tried first. A tag that is neither an instant nor a server timestamp
      // decodes to an invalid QVariant, the application's null, as do Null, Undefined and simple
      // values below.
      if (const auto instant = protocol::decodeInstant(value)) {
        return QVariant::fromValue(Timestamp{instant->seconds, static_cast<qint32>(instant->nanoseconds)});
      }
      if (protocol::isServerTimestamp(value)) return QVariant::fromValue(FieldValue::serverTimestamp());
      return {};
    default:
      return {};
  }
}

DocumentData decodeMap(const QCborValue& value) {
  DocumentData data;
  // A value that is not a map gives an empty map here, so the result is empty data. Keys pass
  // through toString, and if two keys convert to the same string, the later entry wins.
  const QCborMap map = value.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) data.insert(it.key().toString(), decode(it.value()));
  return data;
}

}  // namespace cloudcodec

}  // namespace tavrel
