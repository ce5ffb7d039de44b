#include "tavrel/services/platform/link_opener.h"

#include <QCborMap>

#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/platform/channel_names.h"

namespace tavrel {

QCoro::Task<bool> LinkOpener::open(QUrl url) {
  QCborMap arguments;
  arguments.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
  const QCborValue result =
      co_await MethodChannel(QString::fromLatin1(channels::kLinkOpener)).invoke(QStringLiteral("open"), arguments);
  co_return result.toBool(false);
}

}  // namespace tavrel
