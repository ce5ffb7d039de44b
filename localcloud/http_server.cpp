#include "localcloud/http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace localcloud {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qint64 kSocketBufferBytes = 256 * 1024;
constexpr int kIdleTimeoutMs = 120 * 1000;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return QByteArrayLiteral("OK");
    case 400:
      return QByteArrayLiteral("Bad Request");
    case 401:
      return QByteArrayLiteral("Unauthorized");
    case 403:
      return QByteArrayLiteral("Forbidden");
    case 404:
      return QByteArrayLiteral("Not Found");
    case 405:
      return QByteArrayLiteral("Method Not Allowed");
    case 411:
      return QByteArrayLiteral("Length Required");
    case 413:
      return QByteArrayLiteral("Payload Too Large");
    case 431:
      return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
      return QByteArrayLiteral("Internal Server Error");
    case 501:
      return QByteArrayLiteral("Not Implemented");
    case 503:
      return QByteArrayLiteral("Service Unavailable");
    default:
      return QByteArrayLiteral("Status");
  }
}

QByteArray protocolError(int code, const char* status, const char* message) {
  return QByteArrayLiteral("{\"error\":{\"code\":") + QByteArray::number(code) + QByteArrayLiteral(",\"message\":\"") +
         message + QByteArrayLiteral("\",\"status\":\"") + status + QByteArrayLiteral("\"}}");
}

// A browser page can reach loopback through a host name of its own that it points at
// 127.0.0.1 (DNS rebinding); such requests carry that name, so only loopback names are served.
bool loopbackHost(const QByteArray& host) {
  if (host.isEmpty()) return true;
  QByteArray name = host.toLower();
  if (name.startsWith('[')) {
    name = name.left(name.indexOf(']') + 1);
  } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
    name.truncate(colon);
  }
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// One client connection. Requests on it are handled one at a time; while a handler runs the
// socket is not read, and its read buffer is bounded, so a fast sender cannot grow memory.
class Connection : public QObject {
 public:
  Connection(HttpServer* server, QTcpSocket* socket) : QObject(server), _server(server), _socket(socket) {
    _socket->setParent(this);
    _socket->setReadBufferSize(kSocketBufferBytes);
    _idle.setSingleShot(true);
    _idle.setInterval(kIdleTimeoutMs);
    connect(&_idle, &QTimer::timeout, this, &Connection::close);
    connect(_socket, &QTcpSocket::readyRead, this, &Connection::readSome);
    connect(_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(_socket, &QTcpSocket::bytesWritten, this, &Connection::written);
    _idle.start();
  }

 private:
  enum class State { Head, Body, Busy, Drain, Closing };

  void readSome() {
    _idle.start();
    while (_state != State::Busy && _state != State::Closing) {
      if (_state == State::Drain) {
        const QByteArray chunk = _socket->read(kSocketBufferBytes);
        _drainLeft -= chunk.size();
        if (_drainLeft <= 0) {
          closeAfterWrite();
          return;
        }
        if (chunk.isEmpty()) return;
        continue;
      }
      if (_state == State::Head) {
        _buffer += _socket->read(std::max<qint64>(0, kMaxHeadBytes + 4 - _buffer.size()));
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) {
          if (_buffer.size() > kMaxHeadBytes) fail(431, "INVALID_ARGUMENT", "Request headers are too large.");
          return;
        }
        const QByteArray rest = _buffer.mid(end + 4);
        if (!parseHead(_buffer.left(end))) continue;
        _buffer = rest;
        _state = State::Body;
      }
      if (_state == State::Body) {
        const qint64 missing = _contentLength - _buffer.size();
        if (missing > 0) _buffer += _socket->read(missing);
        if (_buffer.size() < _contentLength) return;
        _request.body = _buffer.left(_contentLength);
        _buffer.remove(0, _contentLength);
        dispatch();
      }
    }
  }

  bool parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || !start[1].startsWith('/')) {
      fail(400, "INVALID_ARGUMENT", "Malformed request line.");
      return false;
    }
    _request = HttpRequest{};
    _request.peer = _socket->peerAddress().toString();
    _request.method = start[0];
    const QByteArray target = start[1];
    const qsizetype q = target.indexOf('?');
    _request.rawPath = q < 0 ? target : target.left(q);
    _request.query = QUrlQuery(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
    for (const QByteArray& segment : _request.rawPath.mid(1).split('/'))
      _request.segments.append(QUrl::fromPercentEncoding(segment));
    _keepAlive = start[2] == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) {
        fail(400, "INVALID_ARGUMENT", "Malformed header line.");
        return false;
      }
      _request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QByteArray connection = _request.headers.value("connection").toLower();
    if (connection == "close")
      _keepAlive = false;
    else if (connection == "keep-alive")
      _keepAlive = true;
    if (!loopbackHost(_request.headers.value("host"))) {
      fail(403, "PERMISSION_DENIED", "This host name is not served.");
      return false;
    }
    if (_request.headers.contains("transfer-encoding")) {
      fail(411, "INVALID_ARGUMENT", "A request body needs a Content-Length.");
      return false;
    }
    bool ok = true;
    const QByteArray length = _request.headers.value("content-length", "0");
    _contentLength = length.toLongLong(&ok);
    if (!ok || _contentLength < 0) {
      fail(400, "INVALID_ARGUMENT", "Malformed Content-Length.");
      return false;
    }
    if (_contentLength > _server->maxBodyBytes()) {
      // Answer at once and throw the body away as it arrives, so the client reads the
      // refusal instead of a reset connection.
      _drainLeft = _contentLength - _buffer.size() + head.size() + 4;
      _buffer.clear();
      respond({413, protocolError(413, "INVALID_ARGUMENT", "Request payload is too large.")}, false);
      _state = State::Drain;
      if (_drainLeft <= 0) closeAfterWrite();
      return false;
    }
    return true;
  }

  void dispatch() {
    _state = State::Busy;
    QPointer<Connection> self(this);
    _server->handler()(std::move(_request)).then([self](HttpResponse response) {
      if (!self) return;
      self->respond(response, self->_keepAlive);
      if (self->_keepAlive) {
        self->_state = State::Head;
        // Bytes of a next request may already wait in the socket or our buffer.
        QTimer::singleShot(0, self.data(), &Connection::readSome);
      } else {
        self->closeAfterWrite();
      }
    });
  }

  void respond(const HttpResponse& response, bool keepAlive) {
    QByteArray out = QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + QByteArrayLiteral("\r\nContent-Type: ") + response.contentType +
                     QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(response.body.size()) +
                     QByteArrayLiteral("\r\nConnection: ") + (keepAlive ? "keep-alive" : "close") +
                     QByteArrayLiteral("\r\n\r\n") + response.body;
    _socket->write(out);
  }

  void fail(int status, const char* code, const char* message) {
    respond({status, protocolError(status, code, message)}, false);
    closeAfterWrite();
  }

  void closeAfterWrite() {
    _state = State::Closing;
    if (_socket->bytesToWrite() == 0) close();
  }

  void written() {
    if (_state == State::Closing && _socket->bytesToWrite() == 0) close();
  }

  void close() {
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState) deleteLater();
  }

  HttpServer* _server;
  QTcpSocket* _socket;
  QTimer _idle;
  State _state = State::Head;
  QByteArray _buffer;
  HttpRequest _request;
  qint64 _contentLength = 0;
  qint64 _drainLeft = 0;
  bool _keepAlive = true;
};

}  // namespace

HttpServer::HttpServer(Handler handler, qint64 maxBodyBytes, QObject* parent)
    : QObject(parent), _handler(std::move(handler)), _maxBodyBytes(maxBodyBytes) {
  connect(&_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return _server.listen(address, port); }

quint16 HttpServer::serverPort() const { return _server.serverPort(); }

QString HttpServer::errorString() const { return _server.errorString(); }

void HttpServer::acceptPending() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) new Connection(this, socket);
}

}  // namespace localcloud
