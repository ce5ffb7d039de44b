#include "tavrel/services/cloud/cloud_app.h"

#include <QCborMap>

#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/platform/channel_names.h"

namespace tavrel {

QCoro::Task<> CloudApp::initializeApp(CloudOptions options) {
  QCborMap args;
  args.insert(QStringLiteral("apiKey"), options.apiKey);
  args.insert(QStringLiteral("appId"), options.appId);
  args.insert(QStringLiteral("messagingSenderId"), options.messagingSenderId);
  args.insert(QStringLiteral("projectId"), options.projectId);
  args.insert(QStringLiteral("authDomain"), options.authDomain);
  args.insert(QStringLiteral("storageBucket"), options.storageBucket);
  co_await MethodChannel(QString::fromLatin1(channels::kCloudCore)).invoke(QStringLiteral("initializeApp"), args);
}

}  // namespace tavrel
