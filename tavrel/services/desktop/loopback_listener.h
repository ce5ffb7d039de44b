#pragma once
// A small HTTP/1.1 listener on the IPv4 loopback address for one short-lived exchange with a
// local browser page. Every request is read whole (headers and a Content-Length body) and then
// handed to one handler, which answers it through a reply it closes; each connection carries one
// request and is closed after its reply.

#include <QByteArray>
#include <QObject>
#include <QUrlQuery>
#include <functional>
#include <optional>
#include <stdexcept>

#include "tavrel/services/http/http_server.h"

namespace tavrel {

// The listener could not be bound.
class LoopbackListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoopbackRequest {
  QByteArray method;  // exactly as sent
  QByteArray path;    // the request target up to '?', still percent-encoded
  QUrlQuery query;
  QByteArray host;  // the Host header, empty when there was none
  QByteArray body;
};

// The answer to one request: status 200 and an empty body until set otherwise. Nothing is sent
// before close().
class LoopbackReply {
 public:
  void setStatus(int status) { _status = status; }
  void setContentType(QByteArray type) { _contentType = std::move(type); }
  void write(const QByteArray& bytes) { _body += bytes; }
  // Sends the reply. Throws std::logic_error when it was sent already.
  void close();
  bool isClosed() const { return _closed; }

 private:
  friend class LoopbackListener;
  explicit LoopbackReply(http::Responder responder);
  // Drops what was set so far (status, type, body) and answers with `status` and no body.
  void resetTo(int status);

  http::Responder _responder;
  int _status = 200;
  QByteArray _contentType;
  QByteArray _body;
  bool _closed = false;
};

class LoopbackListener : public QObject {
  Q_OBJECT

 public:
  // Called for each request as it arrives. A failure it throws before closing the reply turns the
  // reply into a 500 with no body; after the close it is dropped.
  using Handler = std::function<void(const LoopbackRequest&, LoopbackReply&)>;

  // Requests whose body is larger get 413 without reaching the handler.
  static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

  explicit LoopbackListener(QObject* parent = nullptr);
  ~LoopbackListener() override;

  // Binds 127.0.0.1 on a port the system chooses. Throws LoopbackListenError.
  void listen();
  quint16 port() const { return _server.serverPort(); }
  void setHandler(Handler handler) { _handler = std::move(handler); }

  // Stops accepting and drops every open connection, answered or not. Requests still in flight
  // never reach the handler.
  void close();

 private:
  void dispatch(http::Request request, http::Responder responder);

  http::Server _server;
  Handler _handler;
};

}  // namespace tavrel
