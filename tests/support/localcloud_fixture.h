#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace orvessa::test {

// Runs the real localcloud program for a test: on a free loopback port, with its data in a
// temporary folder that lives as long as the fixture. The process is killed on destruction.
class LocalcloudFixture {
 public:
  struct Options {
    QString projectId;   // empty: the build setting kCloudProjectId
    QString adminEmail;  // empty: the build setting kAdminEmail
    // The tests sign in with Google credentials they make up, which localcloud takes only
    // when told to.
    bool acceptUnsignedGoogleTokens = true;
    QStringList extraArguments;
  };

  LocalcloudFixture();
  explicit LocalcloudFixture(Options options);
  ~LocalcloudFixture();
  LocalcloudFixture(const LocalcloudFixture&) = delete;
  LocalcloudFixture& operator=(const LocalcloudFixture&) = delete;

  // The localcloud program of this build.
  static QString programPath();

  // Starts localcloud and waits until it listens; false with the reason in errorString().
  bool start();
  // Ends the process with SIGKILL, as a crash would, and waits for it to be gone.
  void kill();
  // Kills the process and starts it again on the same data folder, on the same port when
  // that port is still free.
  bool restart();
  bool isRunning() const;

  // localcloud's start-up line ("localcloud listening on ...").
  QString startupLine() const { return _startupLine; }
  // "127.0.0.1:PORT", the value for FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST.
  QString host() const;
  quint16 port() const { return _port; }
  QString projectId() const { return _projectId; }
  QString adminEmail() const { return _adminEmail; }
  // Any non-empty key is accepted. This one is the build setting kCloudApiKey with this test
  // process's id: the sign-in client keeps its user in the one credential store under the
  // project and the key, and test programs that run at the same time must not sign each other
  // in or out through it.
  QString apiKey() const;
  QString dataDir() const { return _dataDir.path(); }
  qint64 processId() const;
  // The process's peak resident size in kB (VmHWM), or -1 when it cannot be read.
  qint64 peakResidentKb() const;
  QString errorString() const { return _error; }

 private:
  bool launch(quint16 port);

  QString _projectId;
  QString _adminEmail;
  QStringList _arguments;
  QTemporaryDir _dataDir;
  std::unique_ptr<QProcess> _process;
  quint16 _port = 0;
  QString _error;
  QString _startupLine;
};

}  // namespace orvessa::test
