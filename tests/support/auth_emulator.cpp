#include "support/auth_emulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace orvessa::test {

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

AuthEmulator::~AuthEmulator() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
}

QString AuthEmulator::program() {
  const QString configured = qEnvironmentVariable("ORVESSA_FIREBASE_TOOLS");
  if (!configured.isEmpty()) return configured;
  return QDir::homePath() + QStringLiteral("/.cache/orvessa-npm/node_modules/.bin/firebase");
}

bool AuthEmulator::installed() { return QFile::exists(program()); }

bool AuthEmulator::start(const QString& projectId, QString* error) {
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

QString AuthEmulator::host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

}  // namespace orvessa::test
