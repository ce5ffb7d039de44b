#pragma once
// A one-route web host on a free loopback port: every request gets the status and body set
// last, after an optional delay, and its target is recorded.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <chrono>

class ManifestServer : public QObject {
  Q_OBJECT

 public:
  explicit ManifestServer(QObject* parent = nullptr);

  // "http://127.0.0.1:<port>/".
  QString baseUrl() const;

  void serve(int status, QByteArray body, std::chrono::milliseconds delay = {});

  // Request targets in arrival order, e.g. "/version.json?t=1765870000000".
  const QList<QByteArray>& targets() const { return targets_; }

 private:
  void onConnection();

  QTcpServer server_;
  int status_ = 200;
  QByteArray body_;
  std::chrono::milliseconds delay_{};
  QList<QByteArray> targets_;
};
