#pragma once
// One engine with the three cloud extensions registered and the cloud app started against a
// local peer, as the runner sets them up; and the vendor's auth emulator as an optional peer.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/await.h"
#include "support/engine_fixture.h"
#include "tavrel/services/channel/platform_exception.h"
#include "tavrel/services/cloud/cloud_app.h"
#include "tavrel_extensions.h"

namespace orvessa::test {

// The password of every test account.
inline QString testPassword() { return QStringLiteral("secret12"); }

// An address no other case of this process uses.
inline QString uniqueEmail(const char* stem) {
  static int n = 0;
  return QStringLiteral("%1.%2@example.com").arg(QString::fromLatin1(stem)).arg(++n);
}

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
    CloudDatabaseExtensionRegisterWithRegistrar(fixture_.registrar(TAVREL_CLOUD_DATABASE_EXTENSION_NAME));
    CloudAuthExtensionRegisterWithRegistrar(fixture_.registrar(TAVREL_CLOUD_AUTH_EXTENSION_NAME));
    CloudCoreExtensionRegisterWithRegistrar(fixture_.registrar(TAVREL_CLOUD_CORE_EXTENSION_NAME));
  }

  // Starts the default app for the project; false (with a test failure) when it does not start.
  void start(const QString& projectId, const QString& apiKey) {
    tavrel::CloudOptions options;
    options.apiKey = apiKey;
    options.projectId = projectId;
    options.appId = QStringLiteral("1:0:desktop:0");
    tavrel::testing::await(tavrel::CloudApp::initializeApp(options));
  }

  tavrel::testing::EngineFixture& fixture() { return fixture_; }

 private:
  tavrel::testing::EngineFixture fixture_;
};

// A loopback port that was free a moment ago.
inline quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The vendor's auth emulator from firebase-tools, when it is installed (see the report in the
// test's skip message); it never becomes a requirement of the build.
class AuthEmulator {
 public:
  ~AuthEmulator() {
    if (process_ && process_->state() != QProcess::NotRunning) {
      process_->terminate();
      if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
      }
    }
  }

  static QString program() {
    const QString configured = qEnvironmentVariable("ORVESSA_FIREBASE_TOOLS");
    if (!configured.isEmpty()) return configured;
    return QDir::homePath() + QStringLiteral("/.cache/orvessa-npm/node_modules/.bin/firebase");
  }
  static bool installed() { return QFile::exists(program()); }

  // Starts it for `projectId` and waits until it answers; false with the reason in `error`.
  bool start(const QString& projectId, QString* error) {
    port_ = freePort();
    const QString config = QStringLiteral(
                               "{\"emulators\":{\"auth\":{\"host\":\"127.0.0.1\",\"port\":%1},"
                               "\"ui\":{\"enabled\":false},\"hub\":{\"port\":%2},\"logging\":{\"port\":%3}}}")
                               .arg(port_)
                               .arg(freePort())
                               .arg(freePort());
    QFile file(dir_.filePath(QStringLiteral("firebase.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
      *error = QStringLiteral("cannot write firebase.json");
      return false;
    }
    file.close();
    process_ = std::make_unique<QProcess>();
    process_->setWorkingDirectory(dir_.path());
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(program(), {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                                QStringLiteral("--project"), projectId});
    QByteArray output;
    const QDeadlineTimer deadline(std::chrono::seconds(120));
    while (!deadline.hasExpired()) {
      process_->waitForReadyRead(100);
      output += process_->readAll();
      if (output.contains("All emulators ready")) return true;
      if (process_->state() == QProcess::NotRunning) break;
    }
    *error = QString::fromUtf8(output.right(2000));
    return false;
  }

  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
};

}  // namespace orvessa::test
