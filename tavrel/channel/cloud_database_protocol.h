#pragma once
// The cloud document database channel: its calls, the document record, and the channel form of
// the two values that CBOR has no plain type for (an instant, and the server's-time marker).
// Every other document value travels as its plain CBOR type.

#include <QCborMap>
#include <QCborValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace tavrel::cloud_database_protocol {

inline constexpr QLatin1StringView kChannel{"tavrel/cloud_database"};

// Arguments: a document path. Answer: Document.
inline constexpr QLatin1StringView kGet{"get"};
// Arguments: SetRequest. Answer: nothing.
inline constexpr QLatin1StringView kSet{"set"};
// Arguments: a collection path. Answer: every Document of the collection.
inline constexpr QLatin1StringView kGetCollection{"getCollection"};

// Slash-separated: "users/abc" for a document, "users" for a collection.
QCborValue encodePath(const QString& path);
QString decodePath(const QCborValue& value);

struct SetRequest {
  QString path;
  QCborMap data;
  // Only the fields in `data` are written (maps field by field); otherwise the whole document.
  bool merge = false;

  friend bool operator==(const SetRequest&, const SetRequest&) = default;
};
QCborValue encodeSet(const SetRequest& request);
SetRequest decodeSet(const QCborValue& value);

struct Document {
  QString id;
  bool exists = false;
  // Empty when the document does not exist.
  QCborMap data;

  friend bool operator==(const Document&, const Document&) = default;
};
QCborValue encodeDocument(const Document& document);
// A value that is no map is a document that does not exist.
Document decodeDocument(const QCborValue& value);
QCborValue encodeCollection(const QList<Document>& documents);
QList<Document> decodeCollection(const QCborValue& value);

// An instant: seconds since the Unix epoch and nanoseconds within that second, as RFC 9581
// extended time (tag 1001, a map {1: seconds, -9: nanoseconds}).
struct Instant {
  qint64 seconds = 0;
  qint64 nanoseconds = 0;

  friend bool operator==(const Instant&, const Instant&) = default;
};
QCborValue encodeInstant(const Instant& instant);
// None when the value is not an instant. The nanoseconds are as sent, not yet checked.
std::optional<Instant> decodeInstant(const QCborValue& value);

// The marker of a field that the database sets to its own time of the write.
QCborValue encodeServerTimestamp();
bool isServerTimestamp(const QCborValue& value);

}  // namespace tavrel::cloud_database_protocol
