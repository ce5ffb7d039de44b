// The cloud app core extension: starts the default cloud app with the application's options.

#include <memory>

#include "extensions/cloud_core/cloud_hub.h"
#include "tavrel/channel/cloud_core_protocol.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel_extensions.h"

namespace tavrel::cloud {

namespace {

class CloudCoreExtension {
 public:
  explicit CloudCoreExtension(TavrelMessengerRef messenger)
      : _hub(CloudHub::of(messenger)), _channel(messenger, cloud_core_protocol::kChannel) {
    // The handler passes the result by reference, and every path in handle answers it exactly once
    // before returning.
    _channel.setMethodHandler(
        [this](const MethodCall& call, std::shared_ptr<MethodResult> result) { handle(call, *result); });
  }

 private:
  void handle(const MethodCall& call, MethodResult& result) {
    if (call.method != cloud_core_protocol::kInitializeApp) {
      result.notImplemented(call.method);
      return;
    }
    const CloudOptions options = cloud_core_protocol::decodeOptions(call.arguments);
    // Both apiKey and projectId must be present before the hub ever sees the options.
    if (options.apiKey.isEmpty() || options.projectId.isEmpty()) {
      result.error(QStringLiteral("invalid-argument"), QStringLiteral("The options need an apiKey and a projectId."));
      return;
    }
    // initialize fails only when the app already runs with different options. Sending the same
    // options again succeeds, so a repeated initializeApp does no harm.
    if (!_hub->initialize(options)) {
      result.error(QStringLiteral("duplicate-app"), QStringLiteral("The default app already runs with other options."));
      return;
    }
    result.success();
  }

  std::shared_ptr<CloudHub> _hub;
  ExtensionChannel _channel;
};

}  // namespace

}  // namespace tavrel::cloud

void CloudCoreExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar,
                      std::make_unique<tavrel::cloud::CloudCoreExtension>(TavrelRegistrarGetMessenger(registrar)));
}
