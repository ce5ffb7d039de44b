/*
 * Reads a preferences file into the members of its top-level JSON object, each kept as text: the
 * name exactly as written and the value with blanks outside strings removed. Qt's parser checks
 * the whole file first, so ObjectScanner only has to find where each token ends. value() parses a
 * member's text on demand, set() replaces a value in place or appends a member, and toJson() joins
 * them back in order.
 */
#include "tavrel/services/prefs/preferences_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include "tavrel/services/prefs/preferences_error.h"

namespace tavrel {

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Qt's parser takes only an object or an array at the top, while any JSON value may stand in the
// file; wrapped in brackets, every valid value parses as an array of exactly one element.
std::optional<QJsonValue> parseValue(const QByteArray& json, QString* error) {
  QJsonParseError parseError;
  // With any BOM already stripped, a file holding just 3 becomes "[3]" and parses as a one-element
  // array.
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray('[' + json + ']'), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    if (error) *error = parseError.errorString();
    return std::nullopt;
  }
  // Text such as "1,2" also parses, as two elements, so any count other than one is refused.
  if (document.array().size() != 1) {
    if (error) *error = QStringLiteral("more than one value");
    return std::nullopt;
  }
  return document.array().at(0);
}

QByteArray valueToJson(const QJsonValue& value) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // Compact output has no blanks, so the first and last bytes are the brackets; ["a"] leaves "a".
  return wrapped.mid(1, wrapped.size() - 2);
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the members of a top-level object in text that the JSON parser has already accepted, so
// it needs to know only where strings, nested brackets and plain values end.
class ObjectScanner {
 public:
  explicit ObjectScanner(const QByteArray& json) : _json(json) {}

  qsizetype skipSpace() {
    while (_pos < _json.size() && isJsonSpace(_json.at(_pos))) ++_pos;
    return _pos;
  }

  bool take(char c) {
    skipSpace();
    if (_pos < _json.size() && _json.at(_pos) == c) {
      ++_pos;
      return true;
    }
    return false;
  }

  QByteArray stringToken() {
    skipSpace();
    const qsizetype start = _pos;
    skipString();
    return _json.mid(start, _pos - start);
  }

  QByteArray valueToken() {
    skipSpace();
    const qsizetype start = _pos;
    skipValue();
    return _json.mid(start, _pos - start);
  }

 private:
  char at(qsizetype i) const {
    // Scanning past the end throws instead of reading outside the text.
    if (i >= _json.size()) throw PreferencesException(QStringLiteral("The preferences file ends early"));
    return _json.at(i);
  }

  void skipString() {
    ++_pos;  // the opening quotation mark
    while (at(_pos) != '"') _pos += at(_pos) == '\\' ? 2 : 1;
    ++_pos;
  }

  void skipValue() {
    const char first = at(_pos);
    if (first == '"') {
      skipString();
    } else if (first == '{' || first == '[') {
      // Counts from the opening bracket to its matching close; strings are skipped whole, so
      // [1,"]",[2]] ends after its last bracket.
      int depth = 0;
      do {
        const char c = at(_pos);
        if (c == '"') {
          skipString();
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++_pos;
      } while (depth > 0);
    } else {
      // Numbers, true, false and null end at a blank, a comma or a closing bracket.
      while (_pos < _json.size() && !isJsonSpace(_json.at(_pos)) && _json.at(_pos) != ',' && _json.at(_pos) != '}' &&
             _json.at(_pos) != ']') {
        ++_pos;
      }
    }
  }

  const QByteArray& _json;
  qsizetype _pos = 0;
};

// White space outside strings is dropped; strings keep their exact text.
QByteArray compact(const QByteArray& json) {
  QByteArray out;
  out.reserve(json.size());
  bool inString = false;
  for (qsizetype i = 0; i < json.size(); ++i) {
    const char c = json.at(i);
    if (inString) {
      out.append(c);
      // An escaped character is copied together with its backslash, so an escaped quote does not
      // end the string.
      if (c == '\\' && i + 1 < json.size()) {
        out.append(json.at(++i));
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out.append(c);
    } else if (!isJsonSpace(c)) {
      out.append(c);
    }
  }
  return out;
}

}  // namespace

PreferencesDocument PreferencesDocument::parse(const QByteArray& bytes) {
  PreferencesDocument document;
  // An empty file is an empty document, not an error.
  if (bytes.isEmpty()) return document;

  QStringDecoder decoder(QStringDecoder::Utf8);
  // Decoded only to check that the bytes are valid UTF-8; the text itself is not used.
  [[maybe_unused]] const QString text = decoder(bytes);
  if (decoder.hasError()) {
    throw PreferencesException(QStringLiteral("The preferences file is not UTF-8 text"));
  }

  const QByteArray json = bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
  QString error;
  const std::optional<QJsonValue> whole = parseValue(json, &error);
  if (!whole) {
    throw PreferencesException(QStringLiteral("The preferences file is not valid JSON: %1").arg(error));
  }
  // A valid file whose top value is not an object gives an empty document.
  if (!whole->isObject()) return document;

  ObjectScanner scanner(json);
  scanner.take('{');
  if (scanner.take('}')) return document;
  do {
    const QByteArray nameJson = scanner.stringToken();
    scanner.take(':');
    const QByteArray valueJson = compact(scanner.valueToken());
    // The name is decoded for matching, so an escaped spelling finds the same member, while
    // nameJson keeps the text as written.
    const QString name = parseValue(nameJson, nullptr).value_or(QJsonValue()).toString();
    // A repeated name reads as its last value (as JSON readers do) in the place of its first.
    if (Member* existing = document.find(name)) {
      existing->valueJson = valueJson;
    } else {
      document._members.append(Member{name, nameJson, valueJson});
    }
  } while (scanner.take(','));
  return document;
}

std::optional<QJsonValue> PreferencesDocument::value(const QString& name) const {
  const Member* member = find(name);
  if (!member) return std::nullopt;
  return parseValue(member->valueJson, nullptr);
}

void PreferencesDocument::set(const QString& name, const QJsonValue& value) {
  if (Member* member = find(name)) {
    member->valueJson = valueToJson(value);
  } else {
    _members.append(Member{name, valueToJson(QJsonValue(name)), valueToJson(value)});
  }
}

QByteArray PreferencesDocument::toJson() const {
  QByteArray json("{");
  for (const Member& member : _members) {
    // Longer than the opening brace means a member is already written and needs a comma before the
    // next.
    if (json.size() > 1) json.append(',');
    json.append(member.nameJson).append(':').append(member.valueJson);
  }
  json.append('}');
  return json;
}

PreferencesDocument::Member* PreferencesDocument::find(const QString& name) {
  for (Member& member : _members) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

const PreferencesDocument::Member* PreferencesDocument::find(const QString& name) const {
  return const_cast<PreferencesDocument*>(this)->find(name);
}

}  // namespace tavrel
