#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace localcloud {

// RFC 3339 in UTC with 0, 3, 6 or 9 fraction digits, as the document database writes it.
QString formatTimestamp(qint64 seconds, int nanos);
// Accepts any RFC 3339 time with up to nine fraction digits and an offset, from year 1 to
// 9999 in UTC.
bool parseTimestamp(const QString& text, qint64* seconds, int* nanos);

// Checks a map of document values in the wire form and writes the normalised form to *out.
// Gives the error message, or nothing when every value is well formed.
std::optional<QString> checkFields(const QJsonValue& fields, const QString& where, QJsonObject* out);

// The largest document the database stores, by its size accounting (documentSize).
inline constexpr qint64 kMaxDocumentBytes = 1024 * 1024;
// The longest field name, in UTF-8 bytes.
inline constexpr qsizetype kMaxFieldNameBytes = 1500;

// Why a field name cannot be written (empty, longer than kMaxFieldNameBytes, or of the reserved
// form __name__), or nothing.
std::optional<QString> fieldNameProblem(const QString& name);

// A document's size as the database counts it against kMaxDocumentBytes: its name (each path
// segment's UTF-8 bytes plus one, and 16), every field name (UTF-8 bytes plus one) and value,
// and 32. Values: null and booleans 1, numbers and times 8, texts their UTF-8 bytes plus one,
// bytes their length, geographic points 16, references their name's size, arrays and maps the
// sum of what they hold.
qint64 documentSize(const QStringList& path, const QJsonObject& fields);

// A field path ("a.b", "`odd name`.c") as its segments; nothing when it is malformed or
// deeper than a document can hold.
std::optional<QStringList> parseFieldPath(const QString& path);

// Values of a field map addressed by segments; nested maps are mapValue values.
std::optional<QJsonValue> valueAt(const QJsonObject& fields, const QStringList& path);
void setValueAt(QJsonObject& fields, const QStringList& path, const QJsonValue& value);
void removeValueAt(QJsonObject& fields, const QStringList& path);

}  // namespace localcloud
