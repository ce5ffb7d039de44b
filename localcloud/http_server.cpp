#include "localcloud/http_server.h"

#include <QUrl>

#include "localcloud/rest_error.h"

namespace localcloud {

namespace {

tavrel::http::Response answer(HttpResponse response) {
  return {response.status, {{QByteArrayLiteral("Content-Type"), response.contentType}}, std::move(response.body)};
}

tavrel::http::Response refusal(int status, const QByteArray& reason) {
  const QString code = status == 503   ? QStringLiteral("UNAVAILABLE")
                       : status == 408 ? QStringLiteral("DEADLINE_EXCEEDED")
                                       : QStringLiteral("INVALID_ARGUMENT");
  return answer(RestError{status, QString::fromUtf8(reason), code, false}.response());
}

tavrel::http::Response permissionDenied(const QString& message) {
  return answer(RestError{403, message, QStringLiteral("PERMISSION_DENIED"), false}.response());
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

}  // namespace

tavrel::http::ServerOptions HttpServer::defaultOptions(qint64 maxBodyBytes) {
  tavrel::http::ServerOptions options;
  options.limits.maxBodyBytes = maxBodyBytes;
  options.limits.maxHeadBytes = 64 * 1024;
  // A few of the largest requests at once; more wait for a 503 and try again.
  options.maxBufferedBodyBytes = 8 * maxBodyBytes;
  options.requestTimeLimit = std::chrono::seconds(30);
  options.idleTimeLimit = std::chrono::seconds(120);
  options.maxUnsentBytes = 4 * 1024 * 1024;
  options.maxConnections = 512;
  options.refusal = &refusal;
  return options;
}

HttpServer::HttpServer(Handler handler, tavrel::http::ServerOptions options, QObject* parent)
    : QObject(parent), _handler(std::move(handler)), _server(std::move(options)) {
  _server.setHandler([this](tavrel::http::Request request, const QHostAddress& peer,
                            tavrel::http::Responder responder) { handle(std::move(request), peer, responder); });
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return _server.listen(address, port); }

quint16 HttpServer::serverPort() const { return _server.serverPort(); }

QString HttpServer::errorString() const { return _server.errorString(); }

void HttpServer::handle(tavrel::http::Request request, const QHostAddress& peer, tavrel::http::Responder responder) {
  if (!loopbackHost(request.header("host"))) {
    responder.send(permissionDenied(QStringLiteral("This host name is not served.")));
    return;
  }
  // A page in the user's browser may send requests here (a sign-up, wrong passwords that lock
  // an account) without reading the answers; a browser names the page's origin on every such
  // request, and none of our clients sends one.
  if (request.hasHeader("origin")) {
    responder.send(permissionDenied(QStringLiteral("Requests from web pages are not served.")));
    return;
  }
  HttpRequest converted;
  converted.method = std::move(request.method);
  converted.rawPath = std::move(request.path);
  for (const QByteArray& segment : converted.rawPath.mid(1).split('/'))
    converted.segments.append(QUrl::fromPercentEncoding(segment));
  converted.query = QUrlQuery(QString::fromUtf8(request.query));
  for (const auto& [name, value] : std::as_const(request.headers)) converted.headers.insert(name, value);
  converted.body = std::move(request.body);
  converted.peer = peer;
  _handler(std::move(converted)).then(
      [responder](HttpResponse response) { responder.send(answer(std::move(response))); });
}

}  // namespace localcloud
