#pragma once
// The application's root on an engine without a host: preferences in a temporary folder, the
// device locale chosen by the test, and cloud channels that record the calls they get.

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "app/main/main.h"
#include "support/engine_fixture.h"
#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel/services/prefs/preferences_store.h"

namespace orvessa::testing {

class RootFixture {
 public:
  explicit RootFixture(const QLocale& device = QLocale(QLocale::English, QLocale::UnitedKingdom))
      : _auth(_engine.messenger(), tavrel::cloud_auth_protocol::kChannel) {
    qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvessa"));
    tavrel::PreferencesStore::resetForTesting();
    _engine.engine().setPreferredLocale(device);
    _auth.setMethodHandler([this](const tavrel::MethodCall& call, std::shared_ptr<tavrel::MethodResult> result) {
      calls << call.method;
      if (call.method == tavrel::cloud_auth_protocol::kSignOut && failSignOuts > 0) {
        --failSignOuts;
        result->error(QStringLiteral("network-request-failed"), QStringLiteral("offline"));
        return;
      }
      result->success();
    });
  }
  ~RootFixture() { tavrel::PreferencesStore::resetForTesting(); }

  QString folder() const { return QDir(_config.path()).filePath(QStringLiteral("Orvessa Test/Orvessa")); }
  QString file() const { return QDir(folder()).filePath(QString::fromLatin1(tavrel::PreferencesStore::kFileName)); }

  void writeFile(const QByteArray& bytes) const {
    QDir().mkpath(folder());
    QFile out(file());
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
  }
  QByteArray readFile() const {
    QFile in(file());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  // The cloud sign-in calls the root made.
  QStringList calls;
  // How many sign-outs to come fail.
  int failSignOuts = 0;

 private:
  QTemporaryDir _config;
  tavrel::testing::EngineFixture _engine;
  tavrel::ExtensionChannel _auth;
};

}  // namespace orvessa::testing
