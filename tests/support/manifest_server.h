#pragma once
// A one-route web host on a free loopback port: every request gets the status and body set
// last, at once or once released, and its target is recorded.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <utility>

#include "tavrel/services/http/http_server.h"

class ManifestServer : public QObject {
  Q_OBJECT

 public:
  explicit ManifestServer(QObject* parent = nullptr);

  // "http://127.0.0.1:<port>/".
  QString baseUrl() const;

  void serve(int status, QByteArray body);
  // Answers 302 pointing at `location`.
  void serveRedirect(QByteArray location);
  // Like serve(), but the answers wait until release(): a test decides when they go out instead
  // of betting on a delay.
  void serveHeld(int status, QByteArray body);
  // Sends every held answer whose connection is still open.
  void release();

  // Connections the clients have not closed yet.
  int openConnections() const { return _server.connectionCount(); }

  // Request targets in arrival order, e.g. "/version.json?t=1765870000000".
  const QList<QByteArray>& targets() const { return _targets; }

 private:
  tavrel::http::Server _server;
  int _status = 200;
  QByteArray _body;
  QByteArray _location;
  bool _hold = false;
  QList<std::pair<tavrel::http::Responder, tavrel::http::Response>> _held;
  QList<QByteArray> _targets;
};
