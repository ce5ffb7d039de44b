#include "tavrel/channel/cloud_core_protocol.h"

#include <QCborMap>

namespace tavrel::cloud_core_protocol {

namespace {
const QString kApiKey = QStringLiteral("apiKey");
const QString kAppId = QStringLiteral("appId");
const QString kMessagingSenderId = QStringLiteral("messagingSenderId");
const QString kProjectId = QStringLiteral("projectId");
const QString kAuthDomain = QStringLiteral("authDomain");
const QString kStorageBucket = QStringLiteral("storageBucket");
}  // namespace

QCborValue encodeOptions(const CloudOptions& options) {
  QCborMap map;
  map.insert(kApiKey, options.apiKey);
  map.insert(kAppId, options.appId);
  map.insert(kMessagingSenderId, options.messagingSenderId);
  map.insert(kProjectId, options.projectId);
  map.insert(kAuthDomain, options.authDomain);
  map.insert(kStorageBucket, options.storageBucket);
  return map;
}

CloudOptions decodeOptions(const QCborValue& value) {
  const QCborMap map = value.toMap();
  return CloudOptions{
      map.value(kApiKey).toString(),    map.value(kAppId).toString(),      map.value(kMessagingSenderId).toString(),
      map.value(kProjectId).toString(), map.value(kAuthDomain).toString(), map.value(kStorageBucket).toString()};
}

}  // namespace tavrel::cloud_core_protocol
