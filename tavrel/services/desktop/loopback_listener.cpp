/*
 * Runs an http::Server on the loopback address and turns each complete request into a
 * LoopbackRequest plus a LoopbackReply for one handler. dispatch makes sure every request gets
 * exactly one response: a 404 when no handler is set, a 500 with no body when the handler throws
 * before closing, and an automatic close when the handler leaves the reply open.
 */
#include "tavrel/services/desktop/loopback_listener.h"

#include <QHostAddress>

namespace tavrel {

namespace {

http::ServerOptions listenerOptions() {
  http::ServerOptions options;
  options.limits.maxHeadBytes = 32 * 1024;
  options.limits.maxBodyBytes = LoopbackListener::kMaxBodyBytes;
  options.maxBufferedBodyBytes = 8 * LoopbackListener::kMaxBodyBytes;
  options.maxConnections = 64;
  // With keep-alive off, each connection serves one request and then ends.
  options.keepAlive = false;
  return options;
}

}  // namespace

LoopbackReply::LoopbackReply(http::Responder responder) : _responder(std::move(responder)) {}

void LoopbackReply::close() {
  if (_closed) throw std::logic_error("the reply was sent already");
  _closed = true;
  http::Response response{_status, {}, _body};
  // Content-Type is sent only when one was set. Cache-Control: no-store is always sent.
  if (!_contentType.isEmpty()) response.headers.append({QByteArrayLiteral("Content-Type"), _contentType});
  response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
  _responder.send(std::move(response));
}

void LoopbackReply::resetTo(int status) {
  _status = status;
  _contentType.clear();
  _body.clear();
}

LoopbackListener::LoopbackListener(QObject* parent) : QObject(parent), _server(listenerOptions()) {
  _server.setHandler([this](http::Request request, const QHostAddress&, http::Responder responder) {
    dispatch(std::move(request), std::move(responder));
  });
}

LoopbackListener::~LoopbackListener() { close(); }

// Port 0 lets the system pick a free port; read it back with port().
void LoopbackListener::listen() {
  if (!_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
    throw LoopbackListenError("cannot listen on 127.0.0.1: " + _server.errorString().toStdString());
}

void LoopbackListener::close() { _server.close(); }

void LoopbackListener::dispatch(http::Request request, http::Responder responder) {
  LoopbackRequest converted{request.method, request.path,
                            QUrlQuery(request.query.isEmpty() ? QString() : QString::fromUtf8(request.query)),
                            request.header("host"), std::move(request.body)};
  // Without a handler, the request falls through to the final close as a 404 with an empty body.
  LoopbackReply reply(std::move(responder));
  if (!_handler) reply.setStatus(404);
  try {
    if (_handler) _handler(converted, reply);
  } catch (...) {
    // The exception is swallowed either way. Example: a handler that sets 200, writes "ok" and
    // then throws before closing sends a 500 with no body and no Content-Type.
    if (reply.isClosed()) return;  // answered already; nothing left to tell the peer
    reply.resetTo(500);
  }
  // A handler that returns without closing still has its status and body sent here.
  if (!reply.isClosed()) reply.close();
}

}  // namespace tavrel
