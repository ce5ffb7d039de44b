#include "localcloud/http_server.h"

#include <QHostAddress>
#include <QUrl>

namespace localcloud {

namespace {

QByteArray protocolError(int code, const char* status, const QByteArray& message) {
  return QByteArrayLiteral("{\"error\":{\"code\":") + QByteArray::number(code) + QByteArrayLiteral(",\"message\":\"") +
         message + QByteArrayLiteral("\",\"status\":\"") + status + QByteArrayLiteral("\"}}");
}

tavrel::http::Response jsonAnswer(int status, QByteArray body, const QByteArray& contentType) {
  return {status, {{QByteArrayLiteral("Content-Type"), contentType}}, std::move(body)};
}

tavrel::http::Response refusal(int status, const QByteArray& reason) {
  const char* code = status == 503 ? "UNAVAILABLE" : status == 408 ? "DEADLINE_EXCEEDED" : "INVALID_ARGUMENT";
  return jsonAnswer(status, protocolError(status, code, reason), QByteArrayLiteral("application/json; charset=UTF-8"));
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
    responder.send(jsonAnswer(403, protocolError(403, "PERMISSION_DENIED", "This host name is not served."),
                              QByteArrayLiteral("application/json; charset=UTF-8")));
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
  converted.peer = peer.toString();
  _handler(std::move(converted)).then([responder](HttpResponse response) {
    responder.send(jsonAnswer(response.status, std::move(response.body), response.contentType));
  });
}

}  // namespace localcloud
