#pragma once
// A small HTTP/1.1 server for the servers we ship, built on the one request reader. It bounds
// what a hostile client can make it hold: the head and body of a request, the bodies buffered
// over all connections, the time a request may take to arrive (counted from its first byte),
// the answers a connection may leave unread, and the number of connections. Requests of one
// connection are handled one at a time, at most one per turn of the event loop, so a client
// that pipelines many requests does not starve the others.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>

#include "tavrel/services/http/http_reader.h"
#include "tavrel/services/time/time_limit.h"

namespace tavrel::http {

struct Response {
  int status = 200;
  // Besides Content-Length and Connection, which the server writes.
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

struct ServerOptions {
  Limits limits;
  // The bodies of requests being read or handled, over all connections together. A request
  // that would go over it is answered 503.
  qint64 maxBufferedBodyBytes = 64 * 1024 * 1024;
  // From a request's first byte until it has arrived whole; then it is answered 408.
  std::chrono::milliseconds requestTimeLimit{30000};
  // How long a kept-alive connection may wait for its next request, and a closing one for the
  // client to take the rest of its answers; past it, a connection with unsent bytes is reset.
  std::chrono::milliseconds idleTimeLimit{60000};
  // While more than this of a connection's answers waits to be sent, its next request is not
  // read.
  qint64 maxUnsentBytes = 1024 * 1024;
  int maxConnections = 256;
  // False: one request per connection, closed after its answer.
  bool keepAlive = true;
  // The answer to a request the server refuses itself; the default has an empty body.
  std::function<Response(int status, const QByteArray& reason)> refusal;
  // Where the time limits take their time from; null: the system's timers.
  TimeLimit::Clock* clock = nullptr;
};

class Connection;

// Answers one request. Copies share the one answer: the first send() counts, later ones and
// those after the connection went are dropped.
class Responder {
 public:
  void send(Response response) const;

 private:
  friend class Connection;
  Responder(Connection* connection, quint64 serial);
  QPointer<Connection> _connection;
  quint64 _serial = 0;
};

class Server : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(Request request, const QHostAddress& peer, Responder responder)>;

  explicit Server(ServerOptions options, QObject* parent = nullptr);
  ~Server() override;

  // Requests that arrive while none is set get 404.
  void setHandler(Handler handler) { _handler = std::move(handler); }
  bool listen(const QHostAddress& address, quint16 port);
  quint16 serverPort() const { return _server.serverPort(); }
  QString errorString() const { return _server.errorString(); }
  // Stops accepting and drops every connection at once; requests not handed on yet never are.
  void close();
  // Connections accepted and not ended yet.
  int connectionCount() const { return int(_connections.size()); }

 private:
  friend class Connection;
  void acceptPending();
  void connectionEnded(Connection* connection);
  bool reserveBody(qint64 bytes);
  void releaseBody(qint64 bytes);
  Response refusal(int status, const QByteArray& reason) const;

  ServerOptions _options;
  QTcpServer _server;
  Handler _handler;
  QList<QPointer<Connection>> _connections;
  qint64 _bufferedBodyBytes = 0;
};

// The bytes of an answer: status line, fields and body ("HEAD" answers leave the body out).
QByteArray serializeResponse(const Response& response, bool keepAlive, bool headOnly);

}  // namespace tavrel::http
