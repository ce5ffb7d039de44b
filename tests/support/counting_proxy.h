#pragma once
// A small HTTP/1.1 proxy on a free loopback port for tests, on our HTTP server: forwards every
// request to a local peer (localcloud) unchanged, counts the requests by path, and can answer chosen paths itself
// with a failure, so a test can see how often the app called a service and make one call fail
// while the others go through. It can also keep one request unanswered until the test lets it
// go, so that its answer arrives late, after whatever the test did meanwhile.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <functional>

#include "tavrel/services/http/http_server.h"

namespace orvessa::test {

class CountingProxy : public QObject {
  Q_OBJECT

 public:
  explicit CountingProxy(quint16 targetPort, QObject* parent = nullptr);
  ~CountingProxy() override;

  // Listens on 127.0.0.1 at a port the system chooses; false when it cannot.
  bool start();
  // "127.0.0.1:PORT".
  QString host() const;

  // Requests seen so far whose path (without the query) ends with `suffix`.
  int count(const QByteArray& suffix) const;
  // Every path seen so far, in order.
  const QList<QByteArray>& paths() const { return _paths; }
  void resetCounts() { _paths.clear(); }

  // From now on, requests whose path ends with `suffix` are answered here with `status` and the
  // JSON `body`, and not forwarded.
  void failPath(const QByteArray& suffix, int status, const QByteArray& body);
  void clearFailures() { _failures.clear(); }

  // The next request whose path ends with `suffix` is kept, neither forwarded nor answered,
  // until release(); the ones after it go through.
  void holdNext(const QByteArray& suffix) { _holdSuffix = suffix; }
  // Whether a request is kept now.
  bool holding() const { return static_cast<bool>(_held); }
  // Forwards the kept request, if any, whose answer goes to the client as usual; no later
  // request is kept.
  void release();

 Q_SIGNALS:
  // A request was kept (its path).
  void held(const QByteArray& path);

 private:
  struct Failure {
    int status;
    QByteArray body;
  };

  void forward(tavrel::http::Request request, tavrel::http::Responder responder);
  void send(const tavrel::http::Request& request, const tavrel::http::Responder& responder);

  quint16 _targetPort;
  tavrel::http::Server _server;
  QNetworkAccessManager _network;
  QList<QByteArray> _paths;
  QHash<QByteArray, Failure> _failures;
  QByteArray _holdSuffix;
  std::function<void()> _held;
};

}  // namespace orvessa::test
