#pragma once
// The application's document client of the default cloud database: one document read or
// written (whole or merged), one collection read whole.

#include <qcorotask.h>

#include <QList>
#include <QString>

#include "tavrel/services/cloud/cloud_values.h"

namespace tavrel {

struct DocumentSnapshot {
  QString id;
  bool exists = false;
  // Empty when the document does not exist.
  DocumentData data;
};

class CloudDatabase {
 public:
  // Every call throws PlatformException with the database's failure code ("permission-denied",
  // "unavailable", ...). Paths are slash-separated: "users/abc" for a document, "users" for a
  // collection.

  static QCoro::Task<DocumentSnapshot> get(QString documentPath);
  // Writes the document: the whole of it, or with `merge` only the fields in `data` (maps are
  // merged field by field); a missing document is created either way.
  static QCoro::Task<> set(QString documentPath, DocumentData data, bool merge = false);
  // Every document of the collection, all pages read.
  static QCoro::Task<QList<DocumentSnapshot>> getCollection(QString collectionPath);
};

}  // namespace tavrel
