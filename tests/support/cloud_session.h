#pragma once
// One engine with the three cloud extensions registered and the cloud app started against a
// local peer, as the runner sets them up; and the vendor's auth emulator as an optional peer.
// With it, a way to wait until the answer to one of the application's cloud requests has reached
// the application.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <memory>

#include "extensions/cloud_core/cloud_hub.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/engine_fixture.h"
#include "support/posted.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/services/cloud/cloud_app.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel_extensions.h"

namespace orvessa::test {

// The password of every test account.
inline QString testPassword() { return QStringLiteral("secret12"); }

// An address no other case of this process uses.
inline QString uniqueEmail(const char* stem) {
  static int n = 0;
  return QStringLiteral("%1.%2@example.com").arg(QString::fromLatin1(stem)).arg(++n);
}

// Registers a password account, which is then the signed-in user, and gives it.
inline tavrel::CloudUser signUp(const QString& email, const QString& password = testPassword()) {
  tavrel::testing::await(tavrel::CloudAuth::instance().createUserWithEmailAndPassword(email, password));
  return *tavrel::CloudAuth::instance().currentUser();
}

// The same for an address no other case of this process uses.
inline tavrel::CloudUser signUpNew(const char* stem) { return signUp(uniqueEmail(stem)); }

// The failure code the task ends with.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    tavrel::testing::await(std::move(task));
  } catch (const tavrel::PlatformException& error) {
    return error.code();
  }
  return QStringLiteral("(no failure)");
}

// Points the extensions at the given hosts ("127.0.0.1:PORT").
inline void pointAt(const QString& authHost, const QString& databaseHost) {
  qputenv("FIREBASE_AUTH_EMULATOR_HOST", authHost.toUtf8());
  qputenv("FIRESTORE_EMULATOR_HOST", databaseHost.toUtf8());
}

class CloudSession {
 public:
  CloudSession() {
    CloudDatabaseExtensionRegisterWithRegistrar(_fixture.registrar(TAVREL_CLOUD_DATABASE_EXTENSION_NAME));
    CloudAuthExtensionRegisterWithRegistrar(_fixture.registrar(TAVREL_CLOUD_AUTH_EXTENSION_NAME));
    CloudCoreExtensionRegisterWithRegistrar(_fixture.registrar(TAVREL_CLOUD_CORE_EXTENSION_NAME));
  }

  // Starts the default app for the project; false (with a test failure) when it does not start.
  void start(const QString& projectId, const QString& apiKey) {
    tavrel::CloudOptions options;
    options.apiKey = apiKey;
    options.projectId = projectId;
    options.appId = QStringLiteral("1:0:desktop:0");
    tavrel::testing::await(tavrel::CloudApp::initializeApp(options));
  }

  tavrel::testing::EngineFixture& fixture() { return _fixture; }
  // The network manager the cloud extensions send their requests with.
  QNetworkAccessManager& network() { return *tavrel::cloud::CloudHub::of(_fixture.messenger())->network(); }

 private:
  tavrel::testing::EngineFixture _fixture;
};

// Counts the cloud requests whose path ends with `suffix` that finish from now on.
class FinishedRequests {
 public:
  FinishedRequests(CloudSession& session, QByteArray suffix) : _suffix(std::move(suffix)) {
    _connection = QObject::connect(&session.network(), &QNetworkAccessManager::finished, [this](QNetworkReply* reply) {
      if (reply->url().path().toUtf8().endsWith(_suffix)) ++_finished;
    });
  }
  ~FinishedRequests() { QObject::disconnect(_connection); }
  FinishedRequests(const FinishedRequests&) = delete;
  FinishedRequests& operator=(const FinishedRequests&) = delete;

  // Runs the event loop until `count` of them have finished and the application has taken their
  // answers. The extensions answer inside the reply's finished signal and the engine posts that
  // answer to the application, so a call posted after the signal has run comes after it.
  bool wait(int count = 1) {
    return QTest::qWaitFor([this, count] { return _finished >= count; }, 20'000) && tavrel::testing::deliverPosted();
  }

 private:
  QByteArray _suffix;
  int _finished = 0;
  QMetaObject::Connection _connection;
};

}  // namespace orvessa::test
