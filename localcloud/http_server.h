#pragma once

#include <qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrlQuery>
#include <functional>

#include "tavrel/services/http/http_server.h"

namespace localcloud {

// One parsed request. Header names are lower case.
struct HttpRequest {
  QByteArray method;
  QByteArray rawPath;    // the request target up to '?', still percent-encoded
  QStringList segments;  // rawPath split on '/', each segment percent-decoded
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;
  QByteArray body;
  QHostAddress peer;  // the client's address
};

struct HttpResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = QByteArrayLiteral("application/json; charset=UTF-8");
};

// The service's HTTP/1.1 server on loopback: the shared server with the service's limits,
// JSON refusals, only loopback host names served and no requests of web pages.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

  HttpServer(Handler handler, tavrel::http::ServerOptions options, QObject* parent = nullptr);

  // The options localcloud runs with: bodies up to `maxBodyBytes`.
  static tavrel::http::ServerOptions defaultOptions(qint64 maxBodyBytes);

  // Starts listening; false with the reason in errorString() when the port is taken.
  bool listen(const QHostAddress& address, quint16 port);
  quint16 serverPort() const;
  QString errorString() const;

 private:
  void handle(tavrel::http::Request request, const QHostAddress& peer, tavrel::http::Responder responder);

  Handler _handler;
  tavrel::http::Server _server;
};

}  // namespace localcloud
