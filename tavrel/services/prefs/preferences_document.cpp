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
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray('[' + json + ']'), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    if (error) *error = parseError.errorString();
    return std::nullopt;
  }
  if (document.array().size() != 1) {
    if (error) *error = QStringLiteral("more than one value");
    return std::nullopt;
  }
  return document.array().at(0);
}

QByteArray valueToJson(const QJsonValue& value) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the members of a top-level object in text that the JSON parser has already accepted, so
// it needs to know only where strings, nested brackets and plain values end.
class ObjectScanner {
 public:
  explicit ObjectScanner(const QByteArray& json) : json_(json) {}

  qsizetype skipSpace() {
    while (pos_ < json_.size() && isJsonSpace(json_.at(pos_))) ++pos_;
    return pos_;
  }

  bool take(char c) {
    skipSpace();
    if (pos_ < json_.size() && json_.at(pos_) == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  QByteArray stringToken() {
    skipSpace();
    const qsizetype start = pos_;
    skipString();
    return json_.mid(start, pos_ - start);
  }

  QByteArray valueToken() {
    skipSpace();
    const qsizetype start = pos_;
    skipValue();
    return json_.mid(start, pos_ - start);
  }

 private:
  char at(qsizetype i) const {
    if (i >= json_.size()) throw PreferencesException(QStringLiteral("The preferences file ends early"));
    return json_.at(i);
  }

  void skipString() {
    ++pos_;  // the opening quotation mark
    while (at(pos_) != '"') pos_ += at(pos_) == '\\' ? 2 : 1;
    ++pos_;
  }

  void skipValue() {
    const char first = at(pos_);
    if (first == '"') {
      skipString();
    } else if (first == '{' || first == '[') {
      int depth = 0;
      do {
        const char c = at(pos_);
        if (c == '"') {
          skipString();
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++pos_;
      } while (depth > 0);
    } else {
      while (pos_ < json_.size() && !isJsonSpace(json_.at(pos_)) && json_.at(pos_) != ',' && json_.at(pos_) != '}' &&
             json_.at(pos_) != ']') {
        ++pos_;
      }
    }
  }

  const QByteArray& json_;
  qsizetype pos_ = 0;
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
  if (bytes.isEmpty()) return document;

  QStringDecoder decoder(QStringDecoder::Utf8);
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
  if (!whole->isObject()) return document;

  ObjectScanner scanner(json);
  scanner.take('{');
  if (scanner.take('}')) return document;
  do {
    const QByteArray nameJson = scanner.stringToken();
    scanner.take(':');
    const QByteArray valueJson = compact(scanner.valueToken());
    const QString name = parseValue(nameJson, nullptr).value_or(QJsonValue()).toString();
    // A repeated name reads as its last value (as JSON readers do) in the place of its first.
    if (Member* existing = document.find(name)) {
      existing->valueJson = valueJson;
    } else {
      document.members_.append(Member{name, nameJson, valueJson});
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
    members_.append(Member{name, valueToJson(QJsonValue(name)), valueToJson(value)});
  }
}

QByteArray PreferencesDocument::toJson() const {
  QByteArray json("{");
  for (const Member& member : members_) {
    if (json.size() > 1) json.append(',');
    json.append(member.nameJson).append(':').append(member.valueJson);
  }
  json.append('}');
  return json;
}

PreferencesDocument::Member* PreferencesDocument::find(const QString& name) {
  for (Member& member : members_) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

const PreferencesDocument::Member* PreferencesDocument::find(const QString& name) const {
  return const_cast<PreferencesDocument*>(this)->find(name);
}

}  // namespace tavrel
