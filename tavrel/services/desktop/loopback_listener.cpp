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
  options.keepAlive = false;
  return options;
}

}  // namespace

LoopbackReply::LoopbackReply(http::Responder responder) : responder_(std::move(responder)) {}

void LoopbackReply::close() {
  if (closed_) throw std::logic_error("the reply was sent already");
  closed_ = true;
  http::Response response{status_, {}, body_};
  if (!contentType_.isEmpty()) response.headers.append({QByteArrayLiteral("Content-Type"), contentType_});
  response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
  responder_.send(std::move(response));
}

void LoopbackReply::resetTo(int status) {
  status_ = status;
  contentType_.clear();
  body_.clear();
}

LoopbackListener::LoopbackListener(QObject* parent) : QObject(parent), server_(listenerOptions()) {
  server_.setHandler([this](http::Request request, const QHostAddress&, http::Responder responder) {
    dispatch(std::move(request), std::move(responder));
  });
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::listen() {
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0))
    throw LoopbackListenError("cannot listen on 127.0.0.1: " + server_.errorString().toStdString());
}

void LoopbackListener::close() { server_.close(); }

void LoopbackListener::dispatch(http::Request request, http::Responder responder) {
  LoopbackRequest converted{request.method, request.path,
                            QUrlQuery(request.query.isEmpty() ? QString() : QString::fromUtf8(request.query)),
                            request.header("host"), std::move(request.body)};
  LoopbackReply reply(std::move(responder));
  if (!handler_) reply.setStatus(404);
  try {
    if (handler_) handler_(converted, reply);
  } catch (...) {
    if (reply.isClosed()) return;  // answered already; nothing left to tell the peer
    reply.resetTo(500);
  }
  if (!reply.isClosed()) reply.close();
}

}  // namespace tavrel
