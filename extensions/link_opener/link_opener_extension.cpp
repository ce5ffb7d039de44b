// The link opener: hands an address to the system (browser, chat application, ...).

#include <QDesktopServices>
#include <QUrl>
#include <memory>

#include "tavrel/channel/extension_channel.h"
#include "tavrel/channel/link_opener_protocol.h"
#include "tavrel_extensions.h"

namespace {

class LinkOpenerExtension {
 public:
  explicit LinkOpenerExtension(TavrelRegistrarRef registrar)
      : _channel(TavrelRegistrarGetMessenger(registrar), tavrel::link_opener_protocol::kChannel) {
    // The handler captures nothing and keeps no state between calls.
    _channel.setMethodHandler([](const tavrel::MethodCall& call, std::shared_ptr<tavrel::MethodResult> result) {
      if (call.method != tavrel::link_opener_protocol::kOpen) {
        result->notImplemented(call.method);
        return;
      }
      const QUrl url = tavrel::link_opener_protocol::decodeOpen(call.arguments);
      // An address that is invalid or has no scheme, such as "example", is answered with false
      // without asking the system.
      if (!url.isValid() || url.scheme().isEmpty()) {
        result->success(false);
        return;
      }
      // The answer is the bool from openUrl, which reports whether the system accepted the
      // address.
      result->success(QDesktopServices::openUrl(url));
    });
  }

 private:
  tavrel::ExtensionChannel _channel;
};

}  // namespace

extern "C" void LinkOpenerExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  // The engine owns the extension, and with it the channel and its handler.
  tavrel::ownByEngine(registrar, std::make_unique<LinkOpenerExtension>(registrar));
}
