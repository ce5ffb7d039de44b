/*
 * Validates and normalises document values in their JSON wire form, where each value is an object
 * with one kind key, and estimates document sizes from that normalised form. checkFields, checkMap
 * and checkValue recurse into each other, counting depth by field names and array elements up to
 * kMaxDepth; each returns an error message or nullopt and writes the normalised value to *out.
 * Timestamps are parsed and formatted as UTC text, field paths parse into segments, and valueAt,
 * setValueAt and removeValueAt walk those segments through nested mapValue fields. Setting and
 * removing take each map level out of its parent while changing it, then put it back.
 */
#include "localcloud/values.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace localcloud {

namespace {

constexpr int kMaxDepth = 20;
// No field of a document lies deeper than this. A longer path is refused while it is read:
// the map updates walk it one recursion per segment.
constexpr qsizetype kMaxFieldPathSegments = 20;
// The times the database keeps: years 1 to 9999, in UTC.
constexpr qint64 kFirstSecond = -62135596800;  // 0001-01-01T00:00:00Z
constexpr qint64 kLastSecond = 253402300799;   // 9999-12-31T23:59:59Z

// Example: invalid("a.b", "unknown value kind") gives "Invalid value at 'a.b': unknown value
// kind.".
QString invalid(const QString& where, const QString& what) {
  return QStringLiteral("Invalid value at '%1': %2.").arg(where, what);
}

std::optional<QString> checkValue(const QJsonValue& value, const QString& where, int depth, bool inArray,
                                  QJsonValue* out);

// A missing or null fields value counts as an empty map. Each key passes fieldNameProblem, and the
// result is rebuilt from the normalised values only.
std::optional<QString> checkMap(const QJsonValue& fields, const QString& where, int depth, QJsonObject* out) {
  if (fields.isUndefined() || fields.isNull()) {
    *out = {};
    return std::nullopt;
  }
  if (!fields.isObject()) return invalid(where, QStringLiteral("expected an object of fields"));
  const QJsonObject object = fields.toObject();
  // `depth` is the number of field names on the path to this map; a value inside it has one
  // more, and no value may have more than kMaxDepth.
  if (!object.isEmpty() && depth >= kMaxDepth) return invalid(where, QStringLiteral("maps are nested too deeply"));
  QJsonObject result;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (auto problem = fieldNameProblem(it.key())) return invalid(where, *problem);
    QJsonValue normalised;
    if (auto error = checkValue(it.value(), where + QLatin1Char('.') + it.key(), depth + 1, false, &normalised))
      return error;
    result.insert(it.key(), normalised);
  }
  *out = result;
  return std::nullopt;
}

std::optional<QString> checkValue(const QJsonValue& value, const QString& where, int depth, bool inArray,
                                  QJsonValue* out) {
  // Example: {"stringValue": "a", "integerValue": "1"} is refused for having two kinds.
  if (!value.isObject() || value.toObject().size() != 1)
    return invalid(where, QStringLiteral("a value is an object with exactly one kind"));
  const QJsonObject object = value.toObject();
  const QString kind = object.begin().key();
  const QJsonValue v = object.begin().value();
  // Stores {kind: inner} in *out and returns nullopt, the success result.
  auto wrap = [&](const QJsonValue& inner) {
    *out = QJsonObject{{kind, inner}};
    return std::nullopt;
  };
  if (kind == QLatin1String("nullValue")) {
    // JSON null and the text NULL_VALUE are both normalised to JSON null.
    if (v.isNull() || v.toString() == QLatin1String("NULL_VALUE")) return wrap(QJsonValue::Null);
  } else if (kind == QLatin1String("booleanValue")) {
    if (v.isBool()) return wrap(v);
  } else if (kind == QLatin1String("integerValue")) {
    if (v.isString()) {
      static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
      bool ok = false;
      const qint64 n = v.toString().toLongLong(&ok);
      // toLongLong checks the 64-bit range and the pattern refuses a plus sign, spaces and more
      // than 19 digits; re-formatting drops leading zeros, so "-007" becomes "-7".
      if (ok && digits.match(v.toString()).hasMatch()) return wrap(QString::number(n));
    } else if (v.isDouble()) {
      const double d = v.toDouble();
      // A JSON number is accepted only when whole and within 2^53, where doubles still hold every
      // integer: 3.0 becomes "3" and 3.5 is refused.
      if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0) return wrap(QString::number(qint64(d)));
    }
  } else if (kind == QLatin1String("doubleValue")) {
    if (v.isDouble()) return wrap(v);
    const QString s = v.toString();
    // A text double is accepted only as one of these three names.
    if (s == QLatin1String("NaN") || s == QLatin1String("Infinity") || s == QLatin1String("-Infinity")) return wrap(v);
  } else if (kind == QLatin1String("timestampValue")) {
    qint64 seconds = 0;
    int nanos = 0;
    // The database keeps microseconds and drops finer digits.
    if (v.isString() && parseTimestamp(v.toString(), &seconds, &nanos))
      return wrap(formatTimestamp(seconds, nanos / 1000 * 1000));
  } else if (kind == QLatin1String("stringValue") || kind == QLatin1String("referenceValue")) {
    if (v.isString()) return wrap(v);
  } else if (kind == QLatin1String("bytesValue")) {
    if (v.isString()) {
      const auto decoded =
          QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      // Decoding and encoding again gives the canonical base64 text; any invalid character refuses
      // the value.
      if (decoded) return wrap(QString::fromLatin1((*decoded).toBase64()));
    }
  } else if (kind == QLatin1String("geoPointValue")) {
    const QJsonObject point = v.toObject();
    const QJsonValue lat = point.value(QStringLiteral("latitude"));
    const QJsonValue lng = point.value(QStringLiteral("longitude"));
    // A missing coordinate counts as 0 and is written out, so the normalised point always has
    // both.
    if (v.isObject() && point.size() <= 2 && (lat.isUndefined() || lat.isDouble()) &&
        (lng.isUndefined() || lng.isDouble()) && std::fabs(lat.toDouble()) <= 90 && std::fabs(lng.toDouble()) <= 180)
      return wrap(
          QJsonObject{{QStringLiteral("latitude"), lat.toDouble()}, {QStringLiteral("longitude"), lng.toDouble()}});
  } else if (kind == QLatin1String("arrayValue")) {
    // inArray is true only for direct elements; a map inside an array checks its fields with
    // inArray false, so arrays may nest through maps.
    if (inArray) return invalid(where, QStringLiteral("an array cannot hold an array"));
    const QJsonObject array = v.toObject();
    const QJsonValue values = array.value(QStringLiteral("values"));
    if (v.isObject() && array.size() <= 1 && (values.isUndefined() || values.isArray()) &&
        (array.isEmpty() || array.contains(QStringLiteral("values")))) {
      QJsonArray result;
      const QJsonArray items = values.toArray();
      // An element is one level below its array, as a map's field is.
      if (!items.isEmpty() && depth >= kMaxDepth) return invalid(where, QStringLiteral("values are nested too deeply"));
      for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonValue normalised;
        if (auto error = checkValue(items[i], QStringLiteral("%1[%2]").arg(where).arg(i), depth + 1, true, &normalised))
          return error;
        result.append(normalised);
      }
      // An empty array is normalised to {"arrayValue": {}}, without an empty values list.
      return wrap(result.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("values"), result}});
    }
  } else if (kind == QLatin1String("mapValue")) {
    const QJsonObject map = v.toObject();
    if (v.isObject() && map.size() <= 1 && (map.isEmpty() || map.contains(QStringLiteral("fields")))) {
      QJsonObject fields;
      // The map passes its own depth unchanged, since its field names, not the map, add the level.
      if (auto error = checkMap(map.value(QStringLiteral("fields")), where, depth, &fields)) return error;
      return wrap(fields.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("fields"), fields}});
    }
  } else {
    return invalid(where, QStringLiteral("unknown value kind"));
  }
  // Reached when a known kind carries a payload of the wrong shape.
  return invalid(where, QStringLiteral("malformed %1").arg(kind));
}

// Example: ["users", "abc"] gives 16 + 6 + 4 = 26.
qint64 nameSize(const QStringList& path) {
  qint64 size = 16;
  for (const QString& segment : path) size += segment.toUtf8().size() + 1;
  return size;
}

qint64 valueSize(const QJsonValue& value);

// Each field counts its name's UTF-8 bytes plus one, plus its value's size.
qint64 fieldsSize(const QJsonObject& fields) {
  qint64 size = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it) size += it.key().toUtf8().size() + 1 + valueSize(it.value());
  return size;
}

// Values are in the checked wire form here: one kind each.
qint64 valueSize(const QJsonValue& value) {
  const QJsonObject object = value.toObject();
  // An empty object, such as a normalised empty array or map, counts 1.
  if (object.isEmpty()) return 1;
  const QString kind = object.begin().key();
  const QJsonValue v = object.begin().value();
  if (kind == QLatin1String("nullValue") || kind == QLatin1String("booleanValue")) return 1;
  if (kind == QLatin1String("integerValue") || kind == QLatin1String("doubleValue") ||
      kind == QLatin1String("timestampValue"))
    return 8;
  if (kind == QLatin1String("stringValue")) return v.toString().toUtf8().size() + 1;
  if (kind == QLatin1String("bytesValue")) {
    const QString text = v.toString();
    // Example: an 8-character text ending in "==" counts 8 / 4 * 3 - 2 = 4 bytes.
    return text.size() / 4 * 3 - (text.endsWith(QLatin1String("==")) ? 2 : text.endsWith(QLatin1Char('=')) ? 1 : 0);
  }
  if (kind == QLatin1String("geoPointValue")) return 16;
  if (kind == QLatin1String("referenceValue")) {
    // The part after a documents segment is sized as a document name; without one, the whole path
    // is.
    const QStringList parts = v.toString().split(QLatin1Char('/'));
    const qsizetype documentsAt = parts.indexOf(QStringLiteral("documents"));
    return nameSize(documentsAt < 0 ? parts : parts.mid(documentsAt + 1));
  }
  if (kind == QLatin1String("arrayValue")) {
    qint64 size = 0;
    // An array counts only its elements' sizes.
    for (const QJsonValue& item : v.toObject().value(QStringLiteral("values")).toArray()) size += valueSize(item);
    return size;
  }
  if (kind == QLatin1String("mapValue")) return fieldsSize(v.toObject().value(QStringLiteral("fields")).toObject());
  return 1;
}

// A map value (mapValue with its fields) is taken out of its level, changed and put back, so
// that no level is shared while it changes: a shared level is copied whole on its first
// change, and a commit of many writes into one nested map would copy that map for each.

// Takes the fields of the map that `level[key]` holds out of `level`, with the key; nothing, and
// `level` unchanged, when that field is missing or not a map.
std::optional<QJsonObject> takeMapFields(QJsonObject& level, const QString& key) {
  const auto it = level.constFind(key);
  if (it == level.constEnd() || !it.value().toObject().contains(QStringLiteral("mapValue"))) return std::nullopt;
  // take removes the field, so the taken level is the only holder of its data and can change
  // without a copy.
  QJsonObject wrapper = level.take(key).toObject();
  QJsonObject map = wrapper.take(QStringLiteral("mapValue")).toObject();
  return map.take(QStringLiteral("fields")).toObject();
}

// Empty fields give {"mapValue": {}}, the same form checkValue normalises an empty map to.
QJsonValue mapValue(QJsonObject fields) {
  return QJsonObject{{QStringLiteral("mapValue"),
                      fields.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("fields"), std::move(fields)}}}};
}

// Example: path a.b.c on empty fields builds a as a map holding b, a map holding c set to the
// value.
void setValueFrom(QJsonObject& level, const QStringList& path, qsizetype at, const QJsonValue& value) {
  if (at + 1 == path.size()) {
    level.insert(path[at], value);
    return;
  }
  // A field that is not a map becomes one.
  QJsonObject inner = takeMapFields(level, path[at]).value_or(QJsonObject());
  setValueFrom(inner, path, at + 1, value);
  level.insert(path[at], mapValue(std::move(inner)));
}

// A missing or non-map field on the way leaves everything unchanged; a map emptied by the removal
// stays as an empty map.
void removeValueFrom(QJsonObject& level, const QStringList& path, qsizetype at) {
  if (at + 1 == path.size()) {
    level.remove(path[at]);
    return;
  }
  std::optional<QJsonObject> inner = takeMapFields(level, path[at]);
  if (!inner) return;
  removeValueFrom(*inner, path, at + 1);
  level.insert(path[at], mapValue(std::move(*inner)));
}

}  // namespace

// Example: "__x__" is reserved, while "___" passes because it has fewer than 4 characters.
std::optional<QString> fieldNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("a field name is empty");
  if (name.toUtf8().size() > kMaxFieldNameBytes)
    return QStringLiteral("the field name %1... is longer than %2 bytes").arg(name.left(32)).arg(kMaxFieldNameBytes);
  if (name.size() >= 4 && name.startsWith(QLatin1String("__")) && name.endsWith(QLatin1String("__")))
    return QStringLiteral("the field name %1 is reserved").arg(name.left(64));
  return std::nullopt;
}

// The document's name size, plus its fields' sizes, plus 32 for the document itself.
qint64 documentSize(const QStringList& path, const QJsonObject& fields) {
  return nameSize(path) + fieldsSize(fields) + 32;
}

// Trailing zero triples are dropped, so the fraction has 3, 6 or 9 digits: 120000000 nanoseconds
// give ".120".
QString formatTimestamp(qint64 seconds, int nanos) {
  const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
  QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  if (nanos != 0) {
    QString fraction = QStringLiteral("%1").arg(nanos, 9, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1String("000"))) fraction.chop(3);
    text += QLatin1Char('.') + fraction;
  }
  return text + QLatin1Char('Z');
}

// Accepts T or t, Z or z, or a numeric offset, with up to 9 fraction digits, and gives the UTC
// second and nanoseconds.
bool parseTimestamp(const QString& text, qint64* seconds, int* nanos) {
  static const QRegularExpression pattern(
      QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?"
                     "(?:([Zz])|([+-])([0-9]{2}):([0-9]{2}))$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return false;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  // QDate and QTime refuse values such as February 30 or second 60.
  if (!date.isValid() || !time.isValid()) return false;
  qint64 secs = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
  if (m.captured(8).isEmpty()) {
    const int hours = m.captured(10).toInt();
    const int minutes = m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return false;
    const qint64 offset = hours * 3600 + minutes * 60;
    // An offset east of UTC is subtracted: 10:00+02:00 is 08:00Z.
    secs += m.captured(9) == QLatin1String("+") ? -offset : offset;
  }
  // An offset can carry a time past either end, where it has no four-digit year.
  if (secs < kFirstSecond || secs > kLastSecond) return false;
  *seconds = secs;
  *nanos = m.captured(7).leftJustified(9, QLatin1Char('0')).toInt();
  return true;
}

std::optional<QString> checkFields(const QJsonValue& fields, const QString& where, QJsonObject* out) {
  return checkMap(fields, where, 0, out);
}

// Segments are either simple identifiers or backquoted texts, in which a backslash takes the next
// character literally. Example: a.`b.c`.d gives a, b.c and d.
std::optional<QStringList> parseFieldPath(const QString& path) {
  static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
  QStringList segments;
  qsizetype i = 0;
  // The <= bound lets the loop read an empty segment after a final dot, so "a." and the empty path
  // are refused by the identifier pattern.
  while (i <= path.size()) {
    QString segment;
    if (i < path.size() && path[i] == QLatin1Char('`')) {
      ++i;
      while (i < path.size() && path[i] != QLatin1Char('`')) {
        if (path[i] == QLatin1Char('\\') && i + 1 < path.size()) ++i;
        segment += path[i++];
      }
      // An unclosed or empty backquoted segment is refused.
      if (i >= path.size() || segment.isEmpty()) return std::nullopt;
      ++i;
    } else {
      const qsizetype dot = path.indexOf(QLatin1Char('.'), i);
      segment = path.mid(i, dot < 0 ? -1 : dot - i);
      if (!simple.match(segment).hasMatch()) return std::nullopt;
      i += segment.size();
    }
    segments.append(segment);
    // The 21st segment refuses the path at once.
    if (segments.size() > kMaxFieldPathSegments) return std::nullopt;
    if (i == path.size()) return segments;
    if (path[i] != QLatin1Char('.')) return std::nullopt;
    ++i;
  }
  return std::nullopt;
}

// Each level is read through mapValue.fields; a non-map on the way gives an empty level and so
// nullopt, as does an empty path.
std::optional<QJsonValue> valueAt(const QJsonObject& fields, const QStringList& path) {
  QJsonObject level = fields;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const auto it = level.constFind(path[i]);
    if (it == level.constEnd()) return std::nullopt;
    if (i + 1 == path.size()) return it.value();
    level =
        it.value().toObject().value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject();
  }
  return std::nullopt;
}

// path must hold at least one segment: setValueFrom reads path[at] before any bound check.
void setValueAt(QJsonObject& fields, const QStringList& path, const QJsonValue& value) {
  setValueFrom(fields, path, 0, value);
}

// As with setValueAt, path must hold at least one segment.
void removeValueAt(QJsonObject& fields, const QStringList& path) { removeValueFrom(fields, path, 0); }

}  // namespace localcloud
