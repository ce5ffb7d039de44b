/*
 * Implements the proxy. The server's handler hands each request to forward(), which records its
 * path and then does one of three things: it answers from the failure table, keeps the request in
 * _held, or passes it to send(). send() replays the request on the target port through the proxy's
 * own network manager and relays the status, content type and body through the responder.
 * release() runs the kept closure, so a held request goes through send() later, at a moment the
 * test chooses.
 */
#include "support/counting_proxy.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>
#include <utility>

namespace orvessa::test {

namespace {

tavrel::http::ServerOptions proxyOptions() {
  tavrel::http::ServerOptions options;
  // As large as localcloud takes.
  options.limits.maxBodyBytes = 10 * 1024 * 1024;
  return options;
}

// Content-Type is the only header set, and it is left out when `type` is empty, as it is for a
// reply that carried none.
tavrel::http::Response answer(int status, const QByteArray& type, QByteArray body) {
  tavrel::http::Response response{status, {}, std::move(body)};
  if (!type.isEmpty()) response.headers.append({QByteArrayLiteral("Content-Type"), type});
  return response;
}

}  // namespace

CountingProxy::CountingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent), _targetPort(targetPort), _server(proxyOptions()) {
  // Requests to the target go straight to loopback and ignore any proxy set for the application.
  _network.setProxy(QNetworkProxy::NoProxy);
  _server.setHandler([this](tavrel::http::Request request, const QHostAddress&, tavrel::http::Responder responder) {
    forward(std::move(request), responder);
  });
}

CountingProxy::~CountingProxy() { _server.close(); }

bool CountingProxy::start() { return _server.listen(QHostAddress::LocalHost, 0); }

QString CountingProxy::host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

// The count is recomputed from the recorded paths each time. For example, the paths /a/x, /b/x and
// /c with the suffix "/x" give 2.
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
  // std::exchange empties _held before the call, so holding() is already false while the request
  // is sent, and a second release() does nothing.
  if (auto forward = std::exchange(_held, {})) forward();
}

void CountingProxy::forward(tavrel::http::Request request, tavrel::http::Responder responder) {
  _paths.append(request.path);
  // Failures are checked before the hold, so a failed path is never kept. With overlapping
  // suffixes, which one answers depends on the hash order.
  for (auto it = _failures.cbegin(); it != _failures.cend(); ++it) {
    if (request.path.endsWith(it.key())) {
      responder.send(answer(it->status, QByteArrayLiteral("application/json"), it->body));
      return;
    }
  }
  if (!_holdSuffix.isEmpty() && request.path.endsWith(_holdSuffix)) {
    // Clearing the suffix makes the hold apply to a single request; later matches are forwarded.
    _holdSuffix.clear();
    // The path is copied first because the request is moved into the closure before the signal is
    // emitted.
    const QByteArray path = request.path;
    // The responder drops the answer by itself if the client has gone meanwhile.
    _held = [this, request = std::move(request), responder] { send(request, responder); };
    Q_EMIT held(path);
    return;
  }
  send(request, responder);
}

void CountingProxy::send(const tavrel::http::Request& request, const tavrel::http::Responder& responder) {
  QNetworkRequest forwarded(
      QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_targetPort) + QString::fromLatin1(request.target)));
  for (const auto& [name, value] : std::as_const(request.headers)) {
    // These headers are compared in lower case and left for the network manager to set for the new
    // request.
    if (name == "host" || name == "content-length" || name == "connection") continue;
    forwarded.setRawHeader(name, value);
  }
  QNetworkReply* reply = _network.sendCustomRequest(forwarded, request.method, request.body);
  connect(reply, &QNetworkReply::finished, this, [reply, responder] {
    // deleteLater() keeps the reply alive until this slot has finished reading it.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP answer came back, for example when the target refused the
    // connection, and the client then sees 502.
    responder.send(answer(status > 0 ? status : 502, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                          reply->readAll()));
  });
}

}  // namespace orvessa::test
