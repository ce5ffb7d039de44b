/*
 * Converts between the channel's CBOR values and the database's JSON form of values, in which each
 * value is an object with one typed key such as "integerValue". Writes go through encodeWrite:
 * collect walks the data map, records server timestamp markers and the merge's leaf field paths,
 * and passes every other value to encodeValue. Reads go through decodeFields, which decodes each
 * field with decodeValue and recurses into arrays and maps. Timestamps travel as RFC 3339 text and
 * are formatted and parsed here. Field names are turned into path segments by fieldPathSegment.
 */
#include "extensions/cloud_database/document_values.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <stdexcept>

#include "tavrel/channel/cloud_database_protocol.h"

namespace tavrel::cloud {

namespace protocol = cloud_database_protocol;

namespace {

// Declared ahead because encodeMapValue and encodeValue call each other.
QJsonValue encodeValue(const QCborValue& value, bool insideArray);

// insideArray is passed down, so a map held in an array still refuses an array or a marker at any
// depth.
QJsonObject encodeMapValue(const QCborMap& map, bool insideArray) {
  QJsonObject fields;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // A key that is not a string converts to an empty name and is rejected.
    const QString name = it.key().toString();
    if (name.isEmpty()) throw std::invalid_argument("a field needs a name");
    fields.insert(name, encodeValue(it.value(), insideArray));
  }
  return fields;
}

QJsonValue encodeValue(const QCborValue& value, bool insideArray) {
  switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
      return QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}};
    case QCborValue::False:
    case QCborValue::True:
      return QJsonObject{{QStringLiteral("booleanValue"), value.toBool()}};
    case QCborValue::Integer:
      // Integers are sent as decimal text, for example 42 as "42".
      return QJsonObject{{QStringLiteral("integerValue"), QString::number(value.toInteger())}};
    case QCborValue::Double: {
      const double d = value.toDouble();
      // NaN and the infinities have no JSON number form, so they are sent as strings that
      // decodeValue reads back.
      if (std::isnan(d)) return QJsonObject{{QStringLiteral("doubleValue"), QStringLiteral("NaN")}};
      if (std::isinf(d)) {
        return QJsonObject{
            {QStringLiteral("doubleValue"), d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
      }
      return QJsonObject{{QStringLiteral("doubleValue"), d}};
    }
    case QCborValue::String:
      return QJsonObject{{QStringLiteral("stringValue"), value.toString()}};
    case QCborValue::ByteArray:
      return QJsonObject{{QStringLiteral("bytesValue"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QCborValue::Array: {
      // This also catches an array inside a map that is itself inside an array, because the flag
      // travels through maps.
      if (insideArray) throw std::invalid_argument("an array cannot hold an array");
      QJsonArray values;
      for (const QCborValue& item : value.toArray()) values.append(encodeValue(item, true));
      QJsonObject array;
      // An empty array becomes "arrayValue": {} with no "values" key; empty maps are handled the
      // same way below.
      if (!values.isEmpty()) array.insert(QStringLiteral("values"), values);
      return QJsonObject{{QStringLiteral("arrayValue"), array}};
    }
    case QCborValue::Map: {
      QJsonObject map;
      const QJsonObject fields = encodeMapValue(value.toMap(), insideArray);
      if (!fields.isEmpty()) map.insert(QStringLiteral("fields"), fields);
      return QJsonObject{{QStringLiteral("mapValue"), map}};
    }
    case QCborValue::Tag:
      if (const auto instant = protocol::decodeInstant(value)) {
        const qint64 nanos = instant->nanoseconds;
        // Nanoseconds are checked to lie in 0 to 999 999 999 before being narrowed to qint32.
        if (nanos < 0 || nanos > 999'999'999) throw std::invalid_argument("nanoseconds out of range");
        return QJsonObject{
            {QStringLiteral("timestampValue"), formatTimestamp(instant->seconds, static_cast<qint32>(nanos))}};
      }
      // collect takes markers that stand as map fields, so a marker that gets here is only ever
      // rejected.
      if (protocol::isServerTimestamp(value)) {
        throw std::invalid_argument(insideArray ? "a server timestamp cannot stand inside an array"
                                                : "a server timestamp cannot stand here");
      }
      // Any other tag falls through to the throw below.
      break;
    default:
      break;
  }
  throw std::invalid_argument("a value of a type a document cannot hold");
}

// Fills `parts` for the map at `prefix`; returns the map's fields without the markers.
QJsonObject collect(const QCborMap& map, const QString& prefix, WriteParts& parts) {
  QJsonObject fields;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QString name = it.key().toString();
    if (name.isEmpty()) throw std::invalid_argument("a field needs a name");
    // Nested names are joined with dots, and each part is quoted as needed; prefix "a" and name "b
    // c" give "a.`b c`".
    const QString path = prefix.isEmpty() ? fieldPathSegment(name) : prefix + QLatin1Char('.') + fieldPathSegment(name);
    const QCborValue& value = it.value();
    // A marker is recorded only as a path; it appears in neither fields nor the mask.
    if (protocol::isServerTimestamp(value)) {
      parts.serverTimestampPaths.append(path);
    } else if (value.isMap() && !value.toMap().isEmpty()) {
      // A merge touches a nested map field by field, as the client libraries do.
      const QJsonObject inner = collect(value.toMap(), path, parts);
      QJsonObject mapValue;
      if (!inner.isEmpty()) mapValue.insert(QStringLiteral("fields"), inner);
      // A nested map keeps only its non-marker fields, and its own path never enters the mask.
      fields.insert(name, QJsonObject{{QStringLiteral("mapValue"), mapValue}});
    } else {
      // Leaves, including empty maps, enter the mask, so an empty map replaces the whole field.
      parts.maskPaths.append(path);
      fields.insert(name, encodeValue(value, false));
    }
  }
  return fields;
}

QCborValue decodeValue(const QJsonValue& json) {
  const QJsonObject value = json.toObject();
  // The keys are tried in a fixed order, and the first one present decides the type.
  if (value.contains(QLatin1String("nullValue"))) return QCborValue(QCborValue::Null);
  if (value.contains(QLatin1String("booleanValue"))) return value.value(QLatin1String("booleanValue")).toBool();
  if (value.contains(QLatin1String("integerValue"))) {
    const QJsonValue n = value.value(QLatin1String("integerValue"));
    // The usual string form is parsed as a 64-bit integer; a numeric form is read through double.
    return n.isString() ? QCborValue(n.toString().toLongLong()) : QCborValue(static_cast<qint64>(n.toDouble()));
  }
  if (value.contains(QLatin1String("doubleValue"))) {
    const QJsonValue d = value.value(QLatin1String("doubleValue"));
    if (d.isString()) {
      const QString s = d.toString();
      // These match the strings encodeValue writes for special doubles.
      if (s == QLatin1String("Infinity")) return QCborValue(INFINITY);
      if (s == QLatin1String("-Infinity")) return QCborValue(-INFINITY);
      if (s == QLatin1String("NaN")) return QCborValue(NAN);
      return QCborValue(s.toDouble());
    }
    return QCborValue(d.toDouble());
  }
  if (value.contains(QLatin1String("stringValue"))) return value.value(QLatin1String("stringValue")).toString();
  if (value.contains(QLatin1String("bytesValue"))) {
    return QByteArray::fromBase64(value.value(QLatin1String("bytesValue")).toString().toLatin1());
  }
  if (value.contains(QLatin1String("timestampValue"))) {
    // A timestamp that cannot be parsed becomes null instead of failing the read.
    if (const auto t = parseTimestamp(value.value(QLatin1String("timestampValue")).toString())) {
      return protocol::encodeInstant({t->first, t->second});
    }
    return QCborValue(QCborValue::Null);
  }
  if (value.contains(QLatin1String("arrayValue"))) {
    QCborArray array;
    for (const QJsonValue& item :
         value.value(QLatin1String("arrayValue")).toObject().value(QLatin1String("values")).toArray()) {
      array.append(decodeValue(item));
    }
    return array;
  }
  if (value.contains(QLatin1String("mapValue"))) {
    return decodeFields(value.value(QLatin1String("mapValue")).toObject().value(QLatin1String("fields")).toObject());
  }
  // References decode to plain strings and geo points to a latitude and longitude map, so neither
  // keeps its own type.
  if (value.contains(QLatin1String("referenceValue"))) return value.value(QLatin1String("referenceValue")).toString();
  if (value.contains(QLatin1String("geoPointValue"))) {
    const QJsonObject point = value.value(QLatin1String("geoPointValue")).toObject();
    QCborMap map;
    map.insert(QStringLiteral("latitude"), point.value(QLatin1String("latitude")).toDouble());
    map.insert(QStringLiteral("longitude"), point.value(QLatin1String("longitude")).toDouble());
    return map;
  }
  // A value with no recognised key decodes to null.
  return QCborValue(QCborValue::Null);
}

}  // namespace

QString formatTimestamp(qint64 seconds, qint32 nanoseconds) {
  // The text is in UTC; seconds 0 with nanoseconds 5 000 000 gives
  // "1970-01-01T00:00:00.005000000Z".
  QString text =
      QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  // A zero fraction is left out, so seconds 0 and nanoseconds 0 give "1970-01-01T00:00:00Z".
  if (nanoseconds != 0) text += QLatin1Char('.') + QStringLiteral("%1").arg(nanoseconds, 9, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

std::optional<std::pair<qint64, qint32>> parseTimestamp(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{"
                     "2}):(\\d{2}))$"));
  // Groups 1 to 6 are date and time, 7 the fraction, 8 a "Z", 9 to 11 the offset's sign, hours and
  // minutes.
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  // A date or time that does not exist, such as month 13 or second 60, gives no result.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  qint64 seconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
  if (m.capturedLength(9) > 0) {
    const qint64 offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
    // The offset is removed to reach UTC: "12:00:00+02:00" becomes 10:00 UTC, that is 7200 seconds
    // fewer.
    seconds -= m.captured(9) == QLatin1String("+") ? offset : -offset;
  }
  const QString fraction = m.captured(7);
  // The fraction is padded on the right to nine digits, so ".5" gives 500 000 000 nanoseconds.
  const qint32 nanos = fraction.isEmpty() ? 0 : (fraction + QString(9 - fraction.size(), QLatin1Char('0'))).toInt();
  return std::pair{seconds, nanos};
}

QCborMap decodeFields(const QJsonObject& fields) {
  QCborMap map;
  for (auto it = fields.begin(); it != fields.end(); ++it) map.insert(it.key(), decodeValue(it.value()));
  return map;
}

WriteParts encodeWrite(const QCborMap& data) {
  WriteParts parts;
  // collect fills the marker and mask lists of parts while it returns the fields.
  parts.fields = collect(data, QString(), parts);
  return parts;
}

QString fieldPathSegment(const QString& name) {
  // A plain name starts with a letter or underscore and contains only letters, digits and
  // underscores. Any other name is wrapped in backticks after escaping backslashes and backticks,
  // so "first name" becomes "`first name`".
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
  if (plain.match(name).hasMatch()) return name;
  QString quoted = name;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('`'), QStringLiteral("\\`"));
  return QLatin1Char('`') + quoted + QLatin1Char('`');
}

}  // namespace tavrel::cloud
