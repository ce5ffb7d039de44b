/*
 * Carries one address as a map under one key, percent-encoded on the way out and parsed strictly
 * on the way back.
 */
#include "tavrel/channel/link_opener_protocol.h"

#include <QCborMap>

namespace tavrel::link_opener_protocol {

namespace {
constexpr QLatin1StringView kUrl{"url"};
}

QCborValue encodeOpen(const QUrl& url) { return QCborMap{{kUrl, url.toString(QUrl::FullyEncoded)}}; }

QUrl decodeOpen(const QCborValue& value) { return QUrl(value.toMap().value(kUrl).toString(), QUrl::StrictMode); }

}  // namespace tavrel::link_opener_protocol
