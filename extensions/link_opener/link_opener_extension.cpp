// The link opener: hands an address to the system (browser, chat application, ...).

#include <QCborMap>
#include <QDesktopServices>
#include <QUrl>
#include <memory>

#include "tavrel/services/channel/extension_channel.h"
#include "tavrel/services/platform/channel_names.h"
#include "tavrel_extensions.h"

namespace {

class LinkOpenerExtension {
 public:
  explicit LinkOpenerExtension(TavrelRegistrarRef registrar)
      : channel_(TavrelRegistrarGetMessenger(registrar), QString::fromLatin1(tavrel::channels::kLinkOpener)) {
    channel_.setMethodHandler([](const tavrel::MethodCall& call, std::shared_ptr<tavrel::MethodResult> result) {
      if (call.method != QStringLiteral("open")) {
        result->notImplemented(call.method);
        return;
      }
      const QUrl url(call.arguments.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
      if (!url.isValid() || url.scheme().isEmpty()) {
        result->success(false);
        return;
      }
      result->success(QDesktopServices::openUrl(url));
    });
  }

 private:
  tavrel::ExtensionChannel channel_;
};

}  // namespace

extern "C" void LinkOpenerExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar, std::make_unique<LinkOpenerExtension>(registrar));
}
