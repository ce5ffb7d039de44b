#pragma once
// The vendor's auth emulator from firebase-tools (installed by scripts/setup at a pinned
// version under ~/.cache/orvessa-npm) as a peer of the tests and benchmarks.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace orvessa::test {

// A loopback port that was free a moment ago.
quint16 freePort();

class AuthEmulator {
 public:
  AuthEmulator() = default;
  ~AuthEmulator();
  AuthEmulator(const AuthEmulator&) = delete;
  AuthEmulator& operator=(const AuthEmulator&) = delete;

  // The firebase program: ORVESSA_FIREBASE_TOOLS, else the one scripts/setup installs.
  static QString program();
  static bool installed();

  // Starts it for `projectId` and waits until it answers; false with the reason in `error`.
  bool start(const QString& projectId, QString* error);
  // "127.0.0.1:PORT".
  QString host() const;
  quint16 port() const { return _port; }

 private:
  QTemporaryDir _dir;
  std::unique_ptr<QProcess> _process;
  quint16 _port = 0;
};

}  // namespace orvessa::test
