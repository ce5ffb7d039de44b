/*
 * Converts the document database channel's requests, documents and collections to and from CBOR.
 * Paths travel in a one-key map, documents as {id, exists, data}, and collections as arrays of
 * documents in order. Instants use the standard extended-time tag, while the server's-time marker
 * uses a private tag whose content is a name.
 */
#include "tavrel/channel/cloud_database_protocol.h"

#include <QCborArray>

namespace tavrel::cloud_database_protocol {

namespace {
constexpr QLatin1StringView kPath{"path"};
constexpr QLatin1StringView kData{"data"};
constexpr QLatin1StringView kMerge{"merge"};
constexpr QLatin1StringView kId{"id"};
constexpr QLatin1StringView kExists{"exists"};

// RFC 9581 extended time: {1: seconds, -9: nanoseconds}.
constexpr quint64 kInstantTag = 1001;
// Map keys that extended time defines for whole seconds and nanoseconds.
constexpr qint64 kSecondsKey = 1;
constexpr qint64 kNanosecondsKey = -9;
// A tag of our own; its content names the marker.
constexpr quint64 kMarkerTag = 0x7476'0001;
// Only the content of the marker tag; isServerTimestamp does not read it.
constexpr QLatin1StringView kServerTimestampName{"serverTimestamp"};
}  // namespace

QCborValue encodePath(const QString& path) { return QCborMap{{kPath, path}}; }

QString decodePath(const QCborValue& value) { return value.toMap().value(kPath).toString(); }

QCborValue encodeSet(const SetRequest& request) {
  return QCborMap{{kPath, request.path}, {kData, request.data}, {kMerge, request.merge}};
}

SetRequest decodeSet(const QCborValue& value) {
  const QCborMap map = value.toMap();
  // Missing keys read as an empty path, an empty map and a non-merging write.
  return SetRequest{map.value(kPath).toString(), map.value(kData).toMap(), map.value(kMerge).toBool()};
}

QCborValue encodeDocument(const Document& document) {
  QCborMap map{{kId, document.id}, {kExists, document.exists}};
  // Data is sent only for an existing document, so a missing one carries no data key.
  if (document.exists) map.insert(kData, document.data);
  return map;
}

Document decodeDocument(const QCborValue& value) {
  const QCborMap map = value.toMap();
  Document document;
  document.id = map.value(kId).toString();
  // A non-map value decodes with exists false and an empty id, and data is read only when exists
  // is true.
  document.exists = map.value(kExists).toBool();
  if (document.exists) document.data = map.value(kData).toMap();
  return document;
}

QCborValue encodeCollection(const QList<Document>& documents) {
  QCborArray array;
  for (const Document& document : documents) array.append(encodeDocument(document));
  return array;
}

QList<Document> decodeCollection(const QCborValue& value) {
  QList<Document> documents;
  // A non-array value gives an empty list.
  for (const QCborValue& item : value.toArray()) documents.append(decodeDocument(item));
  return documents;
}

QCborValue encodeInstant(const Instant& instant) {
  return QCborValue(QCborTag(kInstantTag),
                    QCborMap{{kSecondsKey, instant.seconds}, {kNanosecondsKey, instant.nanoseconds}});
}

std::optional<Instant> decodeInstant(const QCborValue& value) {
  // Anything other than tag 1001 is not an instant, including plain numbers.
  if (!value.isTag() || value.tag() != QCborTag(kInstantTag)) return std::nullopt;
  const QCborMap map = value.taggedValue().toMap();
  // Missing keys read as 0, so a tagged empty map becomes the epoch.
  return Instant{map.value(kSecondsKey).toInteger(), map.value(kNanosecondsKey).toInteger()};
}

QCborValue encodeServerTimestamp() { return QCborValue(QCborTag(kMarkerTag), kServerTimestampName); }

// Any value with the marker tag counts, whatever its content.
bool isServerTimestamp(const QCborValue& value) { return value.isTag() && value.tag() == QCborTag(kMarkerTag); }

}  // namespace tavrel::cloud_database_protocol
