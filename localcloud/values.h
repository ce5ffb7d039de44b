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

// A field path ("a.b", "`odd name`.c") as its segments; nothing when it is malformed or
// deeper than a document can hold.
std::optional<QStringList> parseFieldPath(const QString& path);

// Values of a field map addressed by segments; nested maps are mapValue values.
std::optional<QJsonValue> valueAt(const QJsonObject& fields, const QStringList& path);
void setValueAt(QJsonObject& fields, const QStringList& path, const QJsonValue& value);
void removeValueAt(QJsonObject& fields, const QStringList& path);

}  // namespace localcloud
