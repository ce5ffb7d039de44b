#pragma once
// What the cloud extensions of one engine share: the options the application started the cloud
// app with, one network manager, and the signed-in user's ID token for document calls.

#include <qcorotask.h>

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "tavrel/channel/cloud_core_protocol.h"
#include "tavrel_embedding.h"

namespace tavrel::cloud {

class CloudHub : public QObject {
  Q_OBJECT

 public:
  // A fresh ID token of the signed-in user, or none when nobody is signed in.
  using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  // The hub of the engine that owns `messenger`, made on first use; it lives while an extension
  // of that engine holds it.
  static std::shared_ptr<CloudHub> of(TavrelMessengerRef messenger);
  ~CloudHub() override;

  const std::optional<CloudOptions>& options() const { return _options; }
  // Starts the app once; the same options again are accepted, other ones are not.
  bool initialize(const CloudOptions& options);

  void setTokenSource(TokenSource source) { _tokenSource = std::move(source); }
  QCoro::Task<std::optional<QString>> idToken();

  // Shared, so a request in flight keeps its manager even when the engine stops meanwhile.
  const std::shared_ptr<QNetworkAccessManager>& network() const { return _network; }

 Q_SIGNALS:
  // The app has just been started.
  void initialized();

 private:
  explicit CloudHub(TavrelMessengerRef messenger) : _messenger(messenger) {}
  TavrelMessengerRef _messenger;
  std::optional<CloudOptions> _options;
  TokenSource _tokenSource;
  std::shared_ptr<QNetworkAccessManager> _network = std::make_shared<QNetworkAccessManager>();
};

}  // namespace tavrel::cloud
