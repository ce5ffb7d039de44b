#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>

class QHostAddress;

namespace localcloud {

// One parsed request. Header names are lower case.
struct HttpRequest {
  QByteArray method;
  QByteArray rawPath;    // the request target up to '?', still percent-encoded
  QStringList segments;  // rawPath split on '/', each segment percent-decoded
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;
  QByteArray body;
  QString peer;  // the client's address
};

struct HttpResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = QByteArrayLiteral("application/json; charset=UTF-8");
};

// A small HTTP/1.1 server on loopback. It reads the headers first and refuses a body larger
// than the limit before reading it, so an oversized upload never sits in memory.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

  HttpServer(Handler handler, qint64 maxBodyBytes, QObject* parent = nullptr);

  // Starts listening; false with the reason in errorString() when the port is taken.
  bool listen(const QHostAddress& address, quint16 port);
  quint16 serverPort() const;
  QString errorString() const;

  const Handler& handler() const { return _handler; }
  qint64 maxBodyBytes() const { return _maxBodyBytes; }

 private:
  void acceptPending();

  Handler _handler;
  qint64 _maxBodyBytes;
  QTcpServer _server;
};

}  // namespace localcloud
