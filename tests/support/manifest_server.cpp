#include "support/manifest_server.h"

#include <QTcpSocket>
#include <memory>
#include <utility>

#include "tavrel/services/http/http_reader.h"

ManifestServer::ManifestServer(QObject* parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, &ManifestServer::onConnection);
  if (!_server.listen(QHostAddress::LocalHost, 0)) {
    qFatal("manifest server cannot listen: %s", qPrintable(_server.errorString()));
  }
}

QString ManifestServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort()); }

void ManifestServer::serve(int status, QByteArray body) {
  _status = status;
  _body = std::move(body);
  _location.clear();
  _hold = false;
}

void ManifestServer::serveRedirect(QByteArray location) {
  serve(302, {});
  _location = std::move(location);
}

void ManifestServer::serveHeld(int status, QByteArray body) {
  serve(status, std::move(body));
  _hold = true;
}

void ManifestServer::release() {
  const auto held = std::exchange(_held, {});
  for (const auto& [socket, response] : held) {
    if (socket && socket->state() == QAbstractSocket::ConnectedState) answer(socket, response);
  }
}

int ManifestServer::openConnections() const {
  int open = 0;
  for (const QTcpSocket* socket : findChildren<QTcpSocket*>()) {
    if (socket->state() == QAbstractSocket::ConnectedState) ++open;
  }
  return open;
}

void ManifestServer::answer(QTcpSocket* socket, const QByteArray& response) {
  socket->write(response);
  socket->disconnectFromHost();
}

void ManifestServer::onConnection() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      received->append(socket->readAll());
      const qsizetype headEnd = received->indexOf("\r\n\r\n");
      if (headEnd < 0) {
        return;
      }
      // The answer is fixed when the request arrives, so a later serve() does not change it.
      const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
      _targets.append(requestLine.value(1));
      received->clear();
      const QByteArray body = _status == 304 ? QByteArray() : _body;
      const QByteArray response = "HTTP/1.1 " + QByteArray::number(_status) + ' ' +
                                  tavrel::http::reasonPhrase(_status) + "\r\nContent-Type: application/json\r\n" +
                                  (_location.isEmpty() ? QByteArray() : "Location: " + _location + "\r\n") +
                                  "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
      if (_hold) {
        _held.append({socket, response});
        return;
      }
      answer(socket, response);
    });
  }
}
