#include "tavrel/services/cloud/cloud_database.h"

#include <QCborArray>
#include <QCborMap>
#include <stdexcept>

#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/channel/platform_exception.h"
#include "tavrel/services/platform/channel_names.h"

namespace tavrel {

namespace {

MethodChannel channel() { return MethodChannel(QString::fromLatin1(channels::kCloudDatabase)); }

QCborMap pathArgument(const QString& path) {
  QCborMap args;
  args.insert(QStringLiteral("path"), path);
  return args;
}

DocumentSnapshot snapshot(const QCborValue& value) {
  const QCborMap map = value.toMap();
  DocumentSnapshot doc;
  doc.id = map.value(QLatin1String("id")).toString();
  doc.exists = map.value(QLatin1String("exists")).toBool();
  if (doc.exists) doc.data = cloudcodec::decodeMap(map.value(QLatin1String("data")));
  return doc;
}

}  // namespace

QCoro::Task<DocumentSnapshot> CloudDatabase::get(QString documentPath) {
  co_return snapshot(co_await channel().invoke(QStringLiteral("get"), pathArgument(documentPath)));
}

QCoro::Task<> CloudDatabase::set(QString documentPath, DocumentData data, bool merge) {
  QCborMap args = pathArgument(documentPath);
  try {
    args.insert(QStringLiteral("data"), cloudcodec::encode(data));
  } catch (const std::invalid_argument& error) {
    throw PlatformException(QStringLiteral("invalid-argument"), QString::fromUtf8(error.what()));
  }
  args.insert(QStringLiteral("merge"), merge);
  co_await channel().invoke(QStringLiteral("set"), args);
}

QCoro::Task<QList<DocumentSnapshot>> CloudDatabase::getCollection(QString collectionPath) {
  const QCborValue reply = co_await channel().invoke(QStringLiteral("getCollection"), pathArgument(collectionPath));
  QList<DocumentSnapshot> docs;
  for (const QCborValue& item : reply.toArray()) docs.append(snapshot(item));
  co_return docs;
}

}  // namespace tavrel
