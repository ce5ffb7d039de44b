#pragma once
// The database's JSON form of documents and values, to and from the channel's CBOR form.

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrel::cloud {

// RFC 3339 in UTC with up to nine fraction digits, and back; none for a text that is not one.
QString formatTimestamp(qint64 seconds, qint32 nanoseconds);
std::optional<std::pair<qint64, qint32>> parseTimestamp(const QString& text);

// A document's fields as the database returns them, as a CBOR map.
QCborMap decodeFields(const QJsonObject& fields);

// The parts of one write: the fields, the field paths the server fills with its time, and (for
// a merge) the field paths the write touches.
struct WriteParts {
  QJsonObject fields;
  QStringList serverTimestampPaths;
  QStringList maskPaths;
};
// Throws std::invalid_argument for data a document cannot hold (a marker inside an array, an
// empty field name, an unknown tag).
WriteParts encodeWrite(const QCborMap& data);

// A field path segment, quoted when it is not a plain name.
QString fieldPathSegment(const QString& name);

}  // namespace tavrel::cloud
