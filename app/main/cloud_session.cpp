#include "app/main/cloud_session.h"

#include <QCborMap>

#include "orvessa_settings.h"
#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/platform/channel_names.h"

namespace orvessa {

QCoro::Task<> startCloudApp() {
  QCborMap options;
  options.insert(QStringLiteral("apiKey"), QString::fromUtf8(settings::kCloudApiKey));
  options.insert(QStringLiteral("appId"), QString::fromUtf8(settings::kCloudAppId));
  options.insert(QStringLiteral("messagingSenderId"), QString::fromUtf8(settings::kCloudMessagingSenderId));
  options.insert(QStringLiteral("projectId"), QString::fromUtf8(settings::kCloudProjectId));
  options.insert(QStringLiteral("authDomain"), QString::fromUtf8(settings::kCloudAuthDomain));
  options.insert(QStringLiteral("storageBucket"), QString::fromUtf8(settings::kCloudStorageBucket));
  co_await tavrel::MethodChannel(QString::fromLatin1(tavrel::channels::kCloudCore))
      .invoke(QStringLiteral("initializeApp"), options);
}

QCoro::Task<> signOutCloudUser() {
  co_await tavrel::MethodChannel(QString::fromLatin1(tavrel::channels::kCloudAuth)).invoke(QStringLiteral("signOut"));
}

}  // namespace orvessa
