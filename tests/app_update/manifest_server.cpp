/*
 * A loopback HTTP server for tests that answers each request with a preset status and JSON body,
 * and records each request's target. serve, serveRedirect and serveHeld set the reply that later
 * requests get, and they reset each other's extra settings. Each connection buffers its bytes
 * until the header block ends. The reply is then built from the settings current at that moment
 * and either written at once, closing the socket, or queued until release().
 */
#include "manifest_server.h"

#include <QTcpSocket>
#include <memory>
#include <utility>

#include "tavrel/services/http/http_reader.h"

ManifestServer::ManifestServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &ManifestServer::onConnection);
  // Port 0 lets the system pick a free loopback port, and baseUrl reports it. If listening fails,
  // qFatal ends the whole test process.
  if (!server_.listen(QHostAddress::LocalHost, 0)) {
    qFatal("manifest server cannot listen: %s", qPrintable(server_.errorString()));
  }
}

QString ManifestServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

// This clears the Location and the hold, so a redirect or hold set earlier does not carry into the
// next reply.
void ManifestServer::serve(int status, QByteArray body) {
  status_ = status;
  body_ = std::move(body);
  location_.clear();
  hold_ = false;
}

void ManifestServer::serveRedirect(QByteArray location) {
  // serve runs first because it clears location_. For example, serveRedirect("/v2.json") gives a
  // 302 with an empty body and "Location: /v2.json".
  serve(302, {});
  location_ = std::move(location);
}

void ManifestServer::serveHeld(int status, QByteArray body) {
  // hold_ is set after serve for the same reason: serve resets it to false.
  serve(status, std::move(body));
  hold_ = true;
}

void ManifestServer::release() {
  // held_ is emptied before any answer is written, and the loop walks the taken copy. Sockets that
  // are null or no longer connected get nothing.
  const auto held = std::exchange(held_, {});
  for (const auto& [socket, response] : held) {
    if (socket && socket->state() == QAbstractSocket::ConnectedState) answer(socket, response);
  }
}

int ManifestServer::openConnections() const {
  int open = 0;
  // Only sockets that onConnection made children of this object are counted.
  for (const QTcpSocket* socket : findChildren<QTcpSocket*>()) {
    if (socket->state() == QAbstractSocket::ConnectedState) ++open;
  }
  return open;
}

void ManifestServer::answer(QTcpSocket* socket, const QByteArray& response) {
  socket->write(response);
  // The response asks for "Connection: close", and the socket closes after the written bytes go
  // out.
  socket->disconnectFromHost();
}

void ManifestServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Parenting lets openConnections find the socket and ties the socket's lifetime to the server.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Each socket has its own buffer, shared with its lambda, because a request head can arrive
    // over several readyRead signals.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      received->append(socket->readAll());
      // Only the head is needed; any request body is ignored.
      const qsizetype headEnd = received->indexOf("\r\n\r\n");
      if (headEnd < 0) {
        return;
      }
      // The answer is fixed when the request arrives, so a later serve() does not change it.
      const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
      // For "GET /version.json?t=1 HTTP/1.1" this records "/version.json?t=1". A line with no
      // space records an empty target.
      targets_.append(requestLine.value(1));
      received->clear();
      // A 304 reply carries no body, so it is sent with "Content-Length: 0".
      const QByteArray body = status_ == 304 ? QByteArray() : body_;
      const QByteArray response = "HTTP/1.1 " + QByteArray::number(status_) + ' ' +
                                  tavrel::http::reasonPhrase(status_) + "\r\nContent-Type: application/json\r\n" +
                                  (location_.isEmpty() ? QByteArray() : "Location: " + location_ + "\r\n") +
                                  "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
      // A held reply is already complete here, so release() sends exactly what was set when the
      // request arrived.
      if (hold_) {
        held_.append({socket, response});
        return;
      }
      answer(socket, response);
    });
  }
}
