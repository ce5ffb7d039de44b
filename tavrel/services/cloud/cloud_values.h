#pragma once
// Document values as the application sees them, and their encoding on the cloud channels.
//
// A document's data is a QVariantMap whose values are: an invalid QVariant (null), bool, an
// integer type, double, QString, QByteArray (bytes), QVariantList, QVariantMap, Timestamp, or
// FieldValue (a marker the database resolves when it writes).

#include <QCborValue>
#include <QDateTime>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

namespace tavrel {

// A point in time as the database keeps it: seconds since the Unix epoch and the nanoseconds
// within that second (0 to 999,999,999).
struct Timestamp {
  qint64 seconds = 0;
  qint32 nanoseconds = 0;

  // The date's instant, to the millisecond; an invalid date gives the epoch.
  static Timestamp fromDateTime(const QDateTime& date);
  // The instant in UTC, cut to the millisecond.
  QDateTime toDateTime() const;

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A value that the database replaces when it applies the write.
class FieldValue {
 public:
  enum class Kind { serverTimestamp };

  FieldValue() = default;
  // The database's own time of the write.
  static FieldValue serverTimestamp() { return FieldValue(Kind::serverTimestamp); }
  Kind kind() const { return _kind; }

  friend bool operator==(const FieldValue&, const FieldValue&) = default;

 private:
  explicit FieldValue(Kind kind) : _kind(kind) {}
  Kind _kind = Kind::serverTimestamp;
};

using DocumentData = QVariantMap;

namespace cloudcodec {

// The channel form of a value. Throws std::invalid_argument for a type a document cannot hold.
QCborValue encode(const QVariant& value);
QCborMap encode(const DocumentData& data);
// The application form of a channel value.
QVariant decode(const QCborValue& value);
DocumentData decodeMap(const QCborValue& value);

}  // namespace cloudcodec

}  // namespace tavrel

Q_DECLARE_METATYPE(tavrel::Timestamp)
Q_DECLARE_METATYPE(tavrel::FieldValue)
