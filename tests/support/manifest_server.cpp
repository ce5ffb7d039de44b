/*
 * Serves one configurable answer to every request. The handler records each target and builds the
 * response from the status, body and location set last. It then sends the response at once, or
 * parks it with its responder while holding is on. serve() resets the location and the hold, so
 * serveRedirect() and serveHeld() call it first and set their extra state after it.
 */
#include "support/manifest_server.h"

namespace {

// Each connection closes after its answer, so a connection stays open only while its answer is
// pending.
tavrel::http::ServerOptions oneRequestEach() {
  tavrel::http::ServerOptions options;
  options.keepAlive = false;
  return options;
}

}  // namespace

ManifestServer::ManifestServer(QObject* parent) : QObject(parent), _server(oneRequestEach()) {
  _server.setHandler([this](tavrel::http::Request request, const QHostAddress&, tavrel::http::Responder responder) {
    _targets.append(request.target);
    // The answer is fixed when the request arrives, so a later serve() does not change it.
    tavrel::http::Response response{_status,
                                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                                    _status == 304 ? QByteArray() : _body};
    if (!_location.isEmpty()) response.headers.append({QByteArrayLiteral("Location"), _location});
    if (_hold) {
      _held.append({responder, std::move(response)});
      return;
    }
    responder.send(std::move(response));
  });
  // A server that cannot listen ends the whole test program.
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

// The list is taken out before sending, so requests that arrive later are held again or answered
// on their own.
void ManifestServer::release() {
  // A responder whose connection has gone drops its answer.
  for (auto& [responder, response] : std::exchange(_held, {})) responder.send(std::move(response));
}
