#pragma once
// One HTTP/1.1 request reader for the servers we ship (localcloud, the sign-in listener): the
// request line, header fields and a Content-Length body, as RFC 9112 frames them, within
// limits. It only parses; the server around it owns sockets, time and memory budgets.

#include <QByteArray>
#include <QList>
#include <utility>

namespace tavrel::http {

struct Request {
  QByteArray method;  // exactly as sent
  QByteArray target;  // the request target, e.g. "/v1/a?b=c"
  QByteArray path;    // the target up to '?', still percent-encoded
  QByteArray query;   // after '?', still percent-encoded; empty when there is none
  int minorVersion = 1;
  // In arrival order; names in lower case, values without surrounding blanks.
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // The value of the field `name` (lower case), or empty.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
  // Whether the client asked to keep the connection open after this request.
  bool keepAlive() const;
  bool expectsContinue() const;
};

struct Limits {
  qsizetype maxHeadBytes = 64 * 1024;  // request line and fields
  qsizetype maxRequestLineBytes = 8 * 1024;
  int maxHeaderFields = 100;
  qint64 maxBodyBytes = 1024 * 1024;
};

// A request the reader refuses: the status to answer with and why.
struct Refusal {
  int status = 400;
  QByteArray reason;
};

class RequestReader {
 public:
  enum class State {
    Head,      // waiting for the rest of the head
    Body,      // head read (see request()), waiting for `bodyLength()` bytes
    Complete,  // a whole request is in request(); call next() to read another
    Refused,   // see refusal(); nothing more can be read from this connection
  };

  explicit RequestReader(Limits limits = {});

  // Takes what it needs of `input` and removes that from it; bytes of a following request stay
  // there until next().
  State feed(QByteArray& input);

  State state() const { return _state; }
  const Request& request() const { return _request; }
  Request takeRequest();
  qint64 bodyLength() const { return _bodyLength; }
  const Refusal& refusal() const { return _refusal; }
  // Forgets the complete request and starts reading the next one.
  void next();

 private:
  State refuse(int status, const char* reason);
  State scanHead(QByteArray& input);
  State parseHead(const QByteArray& head);

  Limits _limits;
  State _state = State::Head;
  Request _request;
  qint64 _bodyLength = 0;
  qsizetype _lineStart = 0;  // where the head's line being read starts
  qsizetype _scanned = 0;    // how far the head was scanned
  Refusal _refusal;
};

// The reason phrase of a status code ("Not Found"), or "Status" for one without a usual phrase.
QByteArray reasonPhrase(int status);

}  // namespace tavrel::http
