#include "support/counting_proxy.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

namespace orvessa::test {

// One client connection: reads requests one after the other (keep-alive), forwards each and
// writes its answer before it reads the next.
class CountingProxy::Connection : public QObject {
 public:
  Connection(CountingProxy* proxy, QTcpSocket* socket) : QObject(socket), _proxy(proxy), _socket(socket) {
    connect(socket, &QTcpSocket::readyRead, this, [this] {
      _buffer += _socket->readAll();
      next();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

 private:
  void next() {
    if (_busy) return;
    const qsizetype end = _buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = _buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
      _socket->abort();
      return;
    }
    QList<std::pair<QByteArray, QByteArray>> headers;
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
      headers.append({name, value});
    }
    if (_buffer.size() < end + 4 + length) return;
    const QByteArray body = _buffer.mid(end + 4, length);
    _buffer.remove(0, end + 4 + length);
    _busy = true;
    forward(requestLine[0], requestLine[1], headers, body);
  }

  void forward(const QByteArray& method, const QByteArray& target,
               const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    _proxy->_paths.append(path);
    for (auto it = _proxy->_failures.cbegin(); it != _proxy->_failures.cend(); ++it) {
      if (path.endsWith(it.key())) {
        answer(it->status, "application/json", it->body);
        return;
      }
    }
    if (!_proxy->_holdSuffix.isEmpty() && path.endsWith(_proxy->_holdSuffix)) {
      _proxy->_holdSuffix.clear();
      QPointer<Connection> self(this);
      _proxy->_held = [self, method, target, headers, body] {
        if (self) self->send(method, target, headers, body);
      };
      Q_EMIT _proxy->held(path);
      return;
    }
    send(method, target, headers, body);
  }

  void send(const QByteArray& method, const QByteArray& target, const QList<std::pair<QByteArray, QByteArray>>& headers,
            const QByteArray& body) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_proxy->_targetPort) + QString::fromLatin1(target)));
    for (const auto& [name, value] : headers) {
      const QByteArray lower = name.toLower();
      if (lower == "host" || lower == "content-length" || lower == "connection") continue;
      request.setRawHeader(name, value);
    }
    QNetworkReply* reply = _proxy->_network.sendCustomRequest(request, method, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      answer(status > 0 ? status : 502, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             reply->readAll());
    });
  }

  void answer(int status, const QByteArray& type, const QByteArray& body) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Proxied\r\n";
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    _socket->write(head + body);
    _busy = false;
    next();
  }

  CountingProxy* _proxy;
  QTcpSocket* _socket;
  QByteArray _buffer;
  bool _busy = false;
};

CountingProxy::CountingProxy(quint16 targetPort, QObject* parent) : QObject(parent), _targetPort(targetPort) {
  _network.setProxy(QNetworkProxy::NoProxy);
  connect(&_server, &QTcpServer::newConnection, this, &CountingProxy::accept);
}

CountingProxy::~CountingProxy() { _server.close(); }

bool CountingProxy::start() { return _server.listen(QHostAddress::LocalHost, 0); }

QString CountingProxy::host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

int CountingProxy::count(const QByteArray& suffix) const {
  int n = 0;
  for (const QByteArray& path : _paths) n += path.endsWith(suffix) ? 1 : 0;
  return n;
}

void CountingProxy::failPath(const QByteArray& suffix, int status, const QByteArray& body) {
  _failures.insert(suffix, Failure{status, body});
}

void CountingProxy::release() {
  _holdSuffix.clear();
  if (auto forward = std::exchange(_held, {})) forward();
}

void CountingProxy::accept() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) new Connection(this, socket);
}

}  // namespace orvessa::test
