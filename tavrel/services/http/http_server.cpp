#include "tavrel/services/http/http_server.h"

#include <sys/socket.h>

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "tavrel/services/time/time_limit.h"

namespace tavrel::http {

namespace {

// What one read takes from a socket, and what the socket may hold unread: a fast sender waits
// in the system's buffers instead of ours.
constexpr qint64 kReadChunk = 64 * 1024;

}  // namespace

QByteArray serializeResponse(const Response& response, bool keepAlive, bool headOnly) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!headOnly) out += response.body;
  return out;
}

// One client connection: reads a request, hands it on, writes its answer, and only then reads
// the next.
class Connection : public QObject {
 public:
  Connection(Server* server, QTcpSocket* socket)
      : QObject(server), _server(server), _socket(socket), _reader(server->_options.limits) {
    _socket->setParent(this);
    _socket->setReadBufferSize(kReadChunk);
    connect(_socket, &QTcpSocket::readyRead, this, &Connection::readSome);
    connect(_socket, &QTcpSocket::bytesWritten, this, &Connection::written);
    connect(_socket, &QTcpSocket::disconnected, this, &Connection::end);
    startIdle();
  }

  ~Connection() override { releaseReservation(); }

  void abort() {
    disconnect(_socket, nullptr, this, nullptr);
    _socket->abort();
    end();
  }

  void respond(quint64 serial, Response response) {
    if (serial != _serial || _state != State::Handling) return;
    releaseReservation();
    const bool keepAlive = _keepAlive && _server->_options.keepAlive;
    _socket->write(serializeResponse(response, keepAlive, _headOnly));
    // Handed to the system now, so that a forced close right after still delivers it.
    _socket->flush();
    if (!keepAlive) {
      closeAfterWrite();
      return;
    }
    _state = State::Reading;
    _reader.next();
    startIdle();
    // The next request waits for a later turn of the event loop, so one pipelining connection
    // takes turns with the others.
    QTimer::singleShot(0, this, &Connection::readSome);
  }

 private:
  enum class State { Reading, Handling, Draining, Closing };

  void startIdle() {
    _requestStarted = false;
    startLimit(_server->_options.idleTimeLimit);
  }

  void startLimit(std::chrono::milliseconds length) {
    stopLimit();
    _limit = new TimeLimit(length, _server->_options.clock, this);
    connect(_limit, &TimeLimit::expired, this, &Connection::timedOut);
  }

  void stopLimit() {
    if (!_limit) return;
    // It may be the one expiring right now: it goes once its signal has been delivered.
    disconnect(_limit, nullptr, this, nullptr);
    _limit->deleteLater();
    _limit = nullptr;
  }

  void readSome() {
    while (_state == State::Reading || _state == State::Draining) {
      if (_state == State::Draining) {
        halfCloseWhenWritten();
        const QByteArray dropped = _socket->read(std::min(kReadChunk, _drainLeft));
        _drainLeft -= dropped.size();
        if (_drainLeft <= 0) {
          closeAfterWrite();
          return;
        }
        if (dropped.isEmpty()) return;
        continue;
      }
      // Back-pressure: answers the client has not taken yet stop further requests.
      if (_socket->bytesToWrite() > _server->_options.maxUnsentBytes) return;
      // Enough for a whole head and a chunk more, so that an oversized head is seen as such.
      const qint64 room = _server->_options.limits.maxHeadBytes + kReadChunk - _buffer.size();
      const QByteArray fresh = room > 0 ? _socket->read(room) : QByteArray();
      _buffer += fresh;
      if (_buffer.isEmpty()) return;
      if (!_requestStarted) {
        // The time limit counts from the request's first byte, not from its last.
        _requestStarted = true;
        startLimit(_server->_options.requestTimeLimit);
      }
      const RequestReader::State before = _reader.state();
      const RequestReader::State state = _reader.feed(_buffer);
      if (state == RequestReader::State::Refused) {
        refuse(_reader.refusal().status, _reader.refusal().reason, drainLength());
        return;
      }
      if (before == RequestReader::State::Head && state != RequestReader::State::Head && !headAccepted()) return;
      if (state == RequestReader::State::Complete) {
        dispatch();
        return;
      }
      // Nothing more to go on until more bytes come.
      if (fresh.isEmpty() && _reader.state() == before) return;
    }
  }

  // The head is read: takes the body's share of the budget and asks for the body if the client
  // waits to be asked. False when the request was refused.
  bool headAccepted() {
    const qint64 length = _reader.bodyLength();
    if (length > 0) {
      if (!_server->reserveBody(length)) {
        refuse(503, "The server is busy; try again.", length - _reader.request().body.size());
        return false;
      }
      _reserved = length;
    }
    if (_reader.request().expectsContinue() && _reader.state() == RequestReader::State::Body)
      _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
  }

  // The bytes of a refused request's body still to come, which are read and dropped so that
  // the client reads the answer instead of a reset connection.
  qint64 drainLength() const {
    if (_reader.refusal().status != 413 && _reader.refusal().status != 503 && _reader.refusal().status != 417) return 0;
    return std::max<qint64>(0, _reader.bodyLength() - _reader.request().body.size()) - _buffer.size();
  }

  void dispatch() {
    stopLimit();
    _state = State::Handling;
    ++_serial;
    Request request = _reader.takeRequest();
    _keepAlive = request.keepAlive();
    _headOnly = request.method == "HEAD";
    const Responder responder(this, _serial);
    if (!_server->_handler) {
      respond(_serial, _server->refusal(404, "Not found."));
      return;
    }
    // A copy: the handler may close the server, and with it this connection.
    const Server::Handler handler = _server->_handler;
    handler(std::move(request), _socket->peerAddress(), responder);
  }

  void refuse(int status, const QByteArray& reason, qint64 drain) {
    stopLimit();
    releaseReservation();
    _buffer.clear();
    _socket->write(serializeResponse(_server->refusal(status, reason), false, false));
    _socket->flush();
    _drainLeft = drain;
    if (_drainLeft > 0) {
      _state = State::Draining;
      // Dropping the rest of the body is bounded in time too.
      startLimit(_server->_options.requestTimeLimit);
      readSome();
      return;
    }
    closeAfterWrite();
  }

  // Once the refusal is out, the client is told there is no more to read, while what it still
  // sends is read and dropped: closing with unread bytes would reset the connection and could
  // take the refusal with it.
  void halfCloseWhenWritten() {
    if (_halfClosed || _socket->bytesToWrite() > 0 || _socket->socketDescriptor() < 0) return;
    _halfClosed = true;
    ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
  }

  void timedOut() {
    if (_state == State::Handling) return;
    if (_state == State::Reading && _requestStarted) {
      refuse(408, "The request did not arrive in time.", 0);
      return;
    }
    // A client that does not take what was sent to it would hold a closing connection, and the
    // bytes it did not take, for ever.
    if (_socket->bytesToWrite() > 0) {
      abort();
      return;
    }
    close();
  }

  void written() {
    if (_state == State::Closing && _socket->bytesToWrite() == 0) {
      close();
      return;
    }
    if (_state == State::Draining) halfCloseWhenWritten();
    if (_state == State::Reading && _socket->bytesToWrite() <= _server->_options.maxUnsentBytes) readSome();
  }

  void closeAfterWrite() {
    _state = State::Closing;
    startLimit(_server->_options.idleTimeLimit);
    if (_socket->bytesToWrite() == 0) close();
  }

  void close() {
    _state = State::Closing;
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState) end();
  }

  void end() {
    if (_ended) return;
    _ended = true;
    stopLimit();
    releaseReservation();
    _server->connectionEnded(this);
    deleteLater();
  }

  void releaseReservation() {
    if (_reserved > 0 && _server) _server->releaseBody(_reserved);
    _reserved = 0;
  }

  QPointer<Server> _server;
  QTcpSocket* _socket;
  RequestReader _reader;
  QByteArray _buffer;
  TimeLimit* _limit = nullptr;  // the request, idle or closing limit running now; a child
  State _state = State::Reading;
  quint64 _serial = 0;
  qint64 _reserved = 0;
  qint64 _drainLeft = 0;
  bool _requestStarted = false;
  bool _keepAlive = true;
  bool _headOnly = false;
  bool _halfClosed = false;
  bool _ended = false;
};

Responder::Responder(Connection* connection, quint64 serial) : _connection(connection), _serial(serial) {}

void Responder::send(Response response) const {
  if (_connection) _connection->respond(_serial, std::move(response));
}

Server::Server(ServerOptions options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  connect(&_server, &QTcpServer::newConnection, this, &Server::acceptPending);
}

Server::~Server() { close(); }

bool Server::listen(const QHostAddress& address, quint16 port) { return _server.listen(address, port); }

void Server::close() {
  _server.close();
  const auto connections = std::exchange(_connections, {});
  for (const QPointer<Connection>& connection : connections) {
    if (connection) connection->abort();
  }
}

void Server::acceptPending() {
  while (_connections.size() < _options.maxConnections) {
    QTcpSocket* socket = _server.nextPendingConnection();
    if (!socket) return;
    _connections.append(new Connection(this, socket));
  }
  // Full: the rest wait in the system's queue until a connection ends.
  _server.pauseAccepting();
}

void Server::connectionEnded(Connection* connection) {
  _connections.removeAll(connection);
  _connections.removeAll(nullptr);
  if (_server.isListening() && _connections.size() < _options.maxConnections) {
    _server.resumeAccepting();
    if (_server.hasPendingConnections()) acceptPending();
  }
}

bool Server::reserveBody(qint64 bytes) {
  if (_bufferedBodyBytes + bytes > _options.maxBufferedBodyBytes) return false;
  _bufferedBodyBytes += bytes;
  return true;
}

void Server::releaseBody(qint64 bytes) { _bufferedBodyBytes = std::max<qint64>(0, _bufferedBodyBytes - bytes); }

Response Server::refusal(int status, const QByteArray& reason) const {
  if (_options.refusal) return _options.refusal(status, reason);
  return Response{status, {}, {}};
}

}  // namespace tavrel::http
