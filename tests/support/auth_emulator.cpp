/*
 * Runs an external auth emulator program as a child process for tests. start writes a config file
 * into _dir with free local ports, launches the program with the given project, and reads its
 * merged output until a ready line appears or 120 seconds pass. host gives the address clients
 * use. The destructor stops the process if it is still running.
 */
#include "support/auth_emulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace orvessa::test {

// Port 0 lets the system choose the port. The probe closes on return, so the port is free but
// could be taken again before the caller uses it.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

AuthEmulator::~AuthEmulator() {
  // The process is first asked to terminate and given 10 seconds, and only then killed.
  if (_process && _process->state() != QProcess::NotRunning) {
    _process->terminate();
    if (!_process->waitForFinished(10000)) {
      _process->kill();
      _process->waitForFinished(5000);
    }
  }
}

QString AuthEmulator::program() {
  // The environment variable overrides the default path under the home directory.
  const QString configured = qEnvironmentVariable("ORVESSA_FIREBASE_TOOLS");
  if (!configured.isEmpty()) return configured;
  return QDir::homePath() + QStringLiteral("/.cache/orvessa-npm/node_modules/.bin/firebase");
}

bool AuthEmulator::installed() { return QFile::exists(program()); }

bool AuthEmulator::start(const QString& projectId, QString* error) {
  _port = freePort();
  // Three separate free ports are used: one for the auth service, the other two for the hub and
  // logging. The UI is disabled.
  const QString config = QStringLiteral(
                             "{\"emulators\":{\"auth\":{\"host\":\"127.0.0.1\",\"port\":%1},"
                             "\"ui\":{\"enabled\":false},\"hub\":{\"port\":%2},\"logging\":{\"port\":%3}}}")
                             .arg(_port)
                             .arg(freePort())
                             .arg(freePort());
  QFile file(_dir.filePath(QStringLiteral("firebase.json")));
  if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
    *error = QStringLiteral("cannot write firebase.json");
    return false;
  }
  file.close();
  _process = std::make_unique<QProcess>();
  _process->setWorkingDirectory(_dir.path());
  _process->setProcessChannelMode(QProcess::MergedChannels);
  _process->start(program(), {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                              QStringLiteral("--project"), projectId});
  QByteArray output;
  // The output is polled every 100 ms for up to 120 seconds. An early exit of the process ends the
  // wait at once.
  const QDeadlineTimer deadline(std::chrono::seconds(120));
  while (!deadline.hasExpired()) {
    _process->waitForReadyRead(100);
    output += _process->readAll();
    if (output.contains("All emulators ready")) return true;
    if (_process->state() == QProcess::NotRunning) break;
  }
  *error = QString::fromUtf8(output.right(2000));
  return false;
}

QString AuthEmulator::host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

}  // namespace orvessa::test
