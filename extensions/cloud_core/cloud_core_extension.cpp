// The cloud app core extension: starts the default cloud app with the application's options.

#include <QCborMap>
#include <memory>

#include "extensions/cloud_core/cloud_hub.h"
#include "tavrel/services/channel/extension_channel.h"
#include "tavrel/services/platform/channel_names.h"
#include "tavrel_extensions.h"

namespace tavrel::cloud {

namespace {

class CloudCoreExtension {
 public:
  explicit CloudCoreExtension(TavrelMessengerRef messenger)
      : hub_(CloudHub::of(messenger)), channel_(messenger, QString::fromLatin1(channels::kCloudCore)) {
    channel_.setMethodHandler(
        [this](const MethodCall& call, std::shared_ptr<MethodResult> result) { handle(call, *result); });
  }

 private:
  void handle(const MethodCall& call, MethodResult& result) {
    if (call.method != QLatin1String("initializeApp")) {
      result.notImplemented(call.method);
      return;
    }
    const QCborMap args = call.arguments.toMap();
    const auto text = [&args](const char* key) { return args.value(QLatin1String(key)).toString(); };
    const CloudOptions options{text("apiKey"),    text("appId"),      text("messagingSenderId"),
                               text("projectId"), text("authDomain"), text("storageBucket")};
    if (options.apiKey.isEmpty() || options.projectId.isEmpty()) {
      result.error(QStringLiteral("invalid-argument"), QStringLiteral("The options need an apiKey and a projectId."));
      return;
    }
    if (!hub_->initialize(options)) {
      result.error(QStringLiteral("duplicate-app"), QStringLiteral("The default app already runs with other options."));
      return;
    }
    result.success();
  }

  std::shared_ptr<CloudHub> hub_;
  ExtensionChannel channel_;
};

}  // namespace

}  // namespace tavrel::cloud

void CloudCoreExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar,
                      std::make_unique<tavrel::cloud::CloudCoreExtension>(TavrelRegistrarGetMessenger(registrar)));
}
