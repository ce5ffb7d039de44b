/*
 * Document calls of the database extension. Each method encodes its path or request, invokes the
 * database channel of the current context, and decodes the reply into DocumentSnapshot values.
 * Channel failures reach the caller as PlatformException.
 */
#include "tavrel/services/cloud/cloud_database.h"

#include <stdexcept>

#include "tavrel/channel/cloud_database_protocol.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/services/channel/method_channel.h"

namespace tavrel {

namespace protocol = cloud_database_protocol;

namespace {

// A new channel for each call, bound to whatever context is current when that call starts.
MethodChannel channel() { return MethodChannel(protocol::kChannel); }

DocumentSnapshot snapshot(const protocol::Document& document) {
  // The snapshot keeps the extension's id and exists flag; the document data is decoded into a
  // map.
  return DocumentSnapshot{document.id, document.exists, cloudcodec::decodeMap(document.data)};
}

}  // namespace

QCoro::Task<DocumentSnapshot> CloudDatabase::get(QString documentPath) {
  const QCborValue arguments = protocol::encodePath(documentPath);
  const QCborValue reply = co_await channel().invoke(protocol::kGet, arguments);
  co_return snapshot(protocol::decodeDocument(reply));
}

QCoro::Task<> CloudDatabase::set(QString documentPath, DocumentData data, bool merge) {
  protocol::SetRequest request{documentPath, {}, merge};
  try {
    // Data that cannot be encoded is reported as an "invalid-argument" PlatformException, so
    // callers catch a single exception type.
    request.data = cloudcodec::encode(data);
  } catch (const std::invalid_argument& error) {
    throw PlatformException(QStringLiteral("invalid-argument"), QString::fromUtf8(error.what()));
  }
  const QCborValue arguments = protocol::encodeSet(request);
  // The reply carries no data used here; only failure matters, and it is thrown.
  co_await channel().invoke(protocol::kSet, arguments);
}

QCoro::Task<QList<DocumentSnapshot>> CloudDatabase::getCollection(QString collectionPath) {
  const QCborValue arguments = protocol::encodePath(collectionPath);
  const QCborValue reply = co_await channel().invoke(protocol::kGetCollection, arguments);
  QList<DocumentSnapshot> docs;
  // Snapshots keep the order in which the extension listed the documents.
  for (const protocol::Document& document : protocol::decodeCollection(reply)) docs.append(snapshot(document));
  co_return docs;
}

}  // namespace tavrel
