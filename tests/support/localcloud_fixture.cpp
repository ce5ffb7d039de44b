/*
 * Runs the localcloud program for a test and stops it again. launch() starts it with the host,
 * port, data folder, project and admin address, followed by any extra arguments. It then reads
 * standard output until the "listening on" line gives the real port, so a port of 0 lets the
 * program choose one. start() launches on a chosen port, restart() relaunches on the previous port
 * when it can, and kill() runs from the destructor. apiKey() and peakResidentKb() derive values
 * from the build settings and from /proc.
 */
#include "support/localcloud_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include "orvessa_settings.h"

namespace orvessa::test {

namespace {

// This one limit bounds the start of the process, the wait for its listening line and kill()'s
// wait for the exit.
constexpr int kStartTimeoutMs = 30000;

}  // namespace

LocalcloudFixture::LocalcloudFixture() : LocalcloudFixture(Options{}) {}

LocalcloudFixture::LocalcloudFixture(Options options)
    : _projectId(options.projectId.isEmpty() ? QString::fromUtf8(orvessa::settings::kCloudProjectId)
                                             : options.projectId),
      _adminEmail(options.adminEmail.isEmpty() ? QString::fromUtf8(orvessa::settings::kAdminEmail)
                                               : options.adminEmail),
      _arguments(options.extraArguments) {
  // The flag goes after any extra arguments, so both reach the program.
  if (options.acceptUnsignedGoogleTokens) _arguments.append(QStringLiteral("--accept-unsigned-google-tokens"));
}

LocalcloudFixture::~LocalcloudFixture() { kill(); }

QString LocalcloudFixture::programPath() { return QStringLiteral(ORVESSA_LOCALCLOUD_PATH); }

bool LocalcloudFixture::start() {
  // Calling start() again while the process runs keeps the current process and port.
  if (isRunning()) return true;
  if (!_dataDir.isValid()) {
    _error = QStringLiteral("no temporary folder");
    return false;
  }
  return launch(0);
}

bool LocalcloudFixture::restart() {
  const quint16 previous = _port;
  kill();
  // The old port is tried first; if there was none (0) or it is taken, the program chooses a new
  // one.
  return (previous != 0 && launch(previous)) || launch(0);
}

bool LocalcloudFixture::launch(quint16 port) {
  _process = std::make_unique<QProcess>();
  // Standard error goes to the test's own stderr, so only standard output is read below.
  _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process->start(programPath(),
                  QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                              QString::number(port), QStringLiteral("--data"), _dataDir.path(),
                              QStringLiteral("--project"), _projectId, QStringLiteral("--admin-email"), _adminEmail} +
                      _arguments);
  if (!_process->waitForStarted(kStartTimeoutMs)) {
    _error = _process->errorString();
    _process.reset();
    return false;
  }
  // localcloud prints its address once it listens, so a port of 0 needs no guessing.
  static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:([0-9]+)"));
  QByteArray output;
  QDeadlineTimer deadline(kStartTimeoutMs);
  // Output builds up across reads because the line can arrive in pieces. The newline check keeps a
  // cut-off port from being taken: "…:43" read before "12" arrives would otherwise become port 43.
  while (!deadline.hasExpired()) {
    output += _process->readAllStandardOutput();
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
    if (match.hasMatch() && output.contains('\n')) {
      _port = quint16(match.captured(1).toUInt());
      // The first line of output is kept as the start-up line.
      _startupLine = QString::fromUtf8(output.left(output.indexOf('\n')));
      return true;
    }
    // A process that has exited ends the wait at once instead of waiting out the deadline.
    if (_process->state() != QProcess::Running) break;
    _process->waitForReadyRead(100);
  }
  _error = QStringLiteral("localcloud did not start listening: %1").arg(QString::fromUtf8(output));
  // On failure the process is killed, so no half-started program is left behind.
  kill();
  return false;
}

void LocalcloudFixture::kill() {
  if (!_process) return;
  if (_process->state() != QProcess::NotRunning) {
    _process->kill();
    _process->waitForFinished(kStartTimeoutMs);
  }
  _process.reset();
}

bool LocalcloudFixture::isRunning() const { return _process && _process->state() == QProcess::Running; }

QString LocalcloudFixture::host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

QString LocalcloudFixture::apiKey() const {
  // For example, the key "abc" and the process id 4711 give "abc-4711".
  return QStringLiteral("%1-%2")
      .arg(QString::fromUtf8(orvessa::settings::kCloudApiKey))
      .arg(QCoreApplication::applicationPid());
}

qint64 LocalcloudFixture::processId() const { return _process ? _process->processId() : 0; }

qint64 LocalcloudFixture::peakResidentKb() const {
  // Reads the kernel's per-process status file under /proc; the open fails where that file does
  // not exist.
  QFile status(QStringLiteral("/proc/%1/status").arg(processId()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = status.readAll();
  const qsizetype at = text.indexOf("VmHWM:");
  if (at < 0) return -1;
  // Takes the text after "VmHWM:" up to the line end. For example, "   10240 kB" is trimmed and
  // split on the space, which gives 10240.
  return text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ').first().toLongLong();
}

}  // namespace orvessa::test
