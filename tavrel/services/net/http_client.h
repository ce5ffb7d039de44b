#pragma once
// One HTTP GET with a time limit, awaited on the caller's event loop.

#include <qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>

namespace tavrel {

// What came back: the status line's code and the whole body, for any status.
struct HttpResponse {
  int status = 0;
  QByteArray body;
};

// No HTTP answer at all: the peer could not be reached, the transfer broke, or the limit passed.
class HttpError : public std::runtime_error {
 public:
  enum class Kind { Network, TimedOut, TooLarge };
  HttpError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), _kind(kind) {}
  Kind kind() const noexcept { return _kind; }

 private:
  Kind _kind;
};

class HttpClient {
 public:
  // Sends one GET for `url` and resumes with the response once it is complete, whatever its
  // status. Throws HttpError when the transfer fails or no complete response arrived within
  // `limit`; the request is then aborted, so a late answer never reaches anybody.
  // With `maxBodyBytes` (not negative), a body announced or arriving beyond it aborts the request
  // and throws HttpError of kind TooLarge, so a host cannot make the app hold what it sends.
  static QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds limit, qint64 maxBodyBytes = -1);
};

}  // namespace tavrel
