/*
 * Fills the cloud start-up options from the deployment's settings constants and starts the default
 * app with them; signing out goes straight to the shared auth instance.
 */
#include "app/main/cloud_session.h"

#include "orvessa_settings.h"
#include "tavrel/services/cloud/cloud_app.h"
#include "tavrel/services/cloud/cloud_auth.h"

namespace orvessa {

QCoro::Task<> startCloudApp() {
  tavrel::CloudOptions options;
  // Each setting is a UTF-8 byte string converted to a QString.
  options.apiKey = QString::fromUtf8(settings::kCloudApiKey);
  options.appId = QString::fromUtf8(settings::kCloudAppId);
  options.messagingSenderId = QString::fromUtf8(settings::kCloudMessagingSenderId);
  options.projectId = QString::fromUtf8(settings::kCloudProjectId);
  options.authDomain = QString::fromUtf8(settings::kCloudAuthDomain);
  options.storageBucket = QString::fromUtf8(settings::kCloudStorageBucket);
  co_await tavrel::CloudApp::initializeApp(std::move(options));
}

QCoro::Task<> signOutCloudUser() { co_await tavrel::CloudAuth::instance().signOut(); }

}  // namespace orvessa
