#include "tavrel/services/desktop/loopback_listener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

namespace tavrel {

namespace {

constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100:
      return QByteArrayLiteral("Continue");
    case 200:
      return QByteArrayLiteral("OK");
    case 400:
      return QByteArrayLiteral("Bad Request");
    case 404:
      return QByteArrayLiteral("Not Found");
    case 413:
      return QByteArrayLiteral("Payload Too Large");
    case 431:
      return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
      return QByteArrayLiteral("Internal Server Error");
    case 501:
      return QByteArrayLiteral("Not Implemented");
    default:
      return QByteArrayLiteral("Status");
  }
}

// Answers a request the listener refuses to read and ends its connection.
void refuse(QTcpSocket* socket, int status) {
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  socket->flush();
  socket->disconnectFromHost();
}

}  // namespace

// Reads one request from its socket; the socket stays open for the reply.
class LoopbackListener::Connection : public QObject {
 public:
  Connection(QTcpSocket* socket, LoopbackListener* listener) : QObject(listener), socket_(socket), listener_(listener) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  }

  void abort() {
    disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    deleteLater();
  }

 private:
  void onReadyRead() {
    if (done_) {
      socket_->readAll();  // one request per connection; the rest is ignored
      return;
    }
    buffer_ += socket_->readAll();
    if (!headerRead_ && !readHeader()) return;
    if (!headerRead_ || buffer_.size() < bodyLength_) return;
    done_ = true;
    request_.body = buffer_.left(bodyLength_);
    buffer_.clear();
    listener_->dispatch(socket_, std::move(request_));
  }

  // Parses the request line and the headers once they are complete. False when the request was
  // refused (the connection is then closing) or the header is not complete yet.
  bool readHeader() {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer_.size() > kMaxHeaderBytes) fail(431);
      return false;
    }
    if (end > kMaxHeaderBytes) return fail(431);
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1."))
      return fail(400);
    request_.method = requestLine[0];
    const QByteArray& target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request_.path = question < 0 ? target : target.left(question);
    if (question >= 0) request_.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

    bool expectContinue = false;
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return fail(400);
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") {
        bool ok = false;
        const qlonglong length = value.toLongLong(&ok);
        const bool digitsOnly =
            !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !digitsOnly || (lengthSeen && length != bodyLength_)) return fail(400);
        if (length > kMaxBodyBytes) return fail(413);
        bodyLength_ = static_cast<qsizetype>(length);
        lengthSeen = true;
      } else if (name == "host") {
        request_.host = value;
      } else if (name == "transfer-encoding") {
        return fail(501);
      } else if (name == "expect" && value.toLower() == "100-continue") {
        expectContinue = true;
      }
    }
    buffer_.remove(0, end + 4);
    headerRead_ = true;
    if (expectContinue && buffer_.size() < bodyLength_) socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
  }

  bool fail(int status) {
    done_ = true;
    buffer_.clear();
    refuse(socket_, status);
    return false;
  }

  QTcpSocket* socket_;
  LoopbackListener* listener_;
  QByteArray buffer_;
  LoopbackRequest request_;
  qsizetype bodyLength_ = 0;
  bool headerRead_ = false;
  bool done_ = false;
};

LoopbackReply::LoopbackReply(QTcpSocket* socket) : socket_(socket) {}

void LoopbackReply::close() {
  if (closed_) throw std::logic_error("the reply was sent already");
  closed_ = true;
  if (!socket_) return;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status_) + ' ' + reasonPhrase(status_) + "\r\n";
  if (!contentType_.isEmpty()) head += "Content-Type: " + contentType_ + "\r\n";
  head += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  socket_->write(head);
  if (!headOnly_) socket_->write(body_);
  // Hand the bytes to the system now, so that a forced close right after still delivers them.
  socket_->flush();
  socket_->disconnectFromHost();
}

void LoopbackReply::resetTo(int status) {
  status_ = status;
  contentType_.clear();
  body_.clear();
}

LoopbackListener::LoopbackListener(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackListener::acceptPending);
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::listen() {
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0))
    throw LoopbackListenError("cannot listen on 127.0.0.1: " + server_.errorString().toStdString());
}

void LoopbackListener::close() {
  server_.close();
  for (const QPointer<Connection>& connection : std::as_const(connections_))
    if (connection) connection->abort();
  connections_.clear();
}

void LoopbackListener::acceptPending() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connections_.removeAll(nullptr);
    connections_.append(new Connection(socket, this));
  }
}

void LoopbackListener::dispatch(QTcpSocket* socket, LoopbackRequest request) {
  LoopbackReply reply(socket);
  reply.headOnly_ = request.method == "HEAD";
  if (!handler_) reply.setStatus(404);
  try {
    if (handler_) handler_(request, reply);
  } catch (...) {
    if (reply.isClosed()) return;  // answered already; nothing left to tell the peer
    reply.resetTo(500);
  }
  if (!reply.isClosed()) reply.close();
}

}  // namespace tavrel
