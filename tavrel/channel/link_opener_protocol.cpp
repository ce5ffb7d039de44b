#include "tavrel/channel/link_opener_protocol.h"

#include <QCborMap>

namespace tavrel::link_opener_protocol {

namespace {
const QString kUrl = QStringLiteral("url");
}

QCborValue encodeOpen(const QUrl& url) {
  QCborMap map;
  map.insert(kUrl, url.toString(QUrl::FullyEncoded));
  return map;
}

QUrl decodeOpen(const QCborValue& value) { return QUrl(value.toMap().value(kUrl).toString(), QUrl::StrictMode); }

}  // namespace tavrel::link_opener_protocol
