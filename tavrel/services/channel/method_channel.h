#pragma once
// The application side of a named channel: method calls awaited as coroutines, and a listener
// for the events that an extension sends on its own.

#include <qcorotask.h>

#include <QCborValue>
#include <QObject>
#include <QString>
#include <functional>

namespace tavrel {

class AppContext;

class MethodChannel {
 public:
  // A channel of the current application context (AppContext::current()).
  explicit MethodChannel(QString name);
  MethodChannel(QString name, AppContext* context);

  const QString& name() const { return _name; }

  // Calls `method` and resumes with its result on the event loop. Throws PlatformException with
  // the extension's code and message on failure, with "channel-error" when nobody handles the
  // channel or no engine runs.
  QCoro::Task<QCborValue> invoke(const QString& method, const QCborValue& arguments = {}) const;

 private:
  QString _name;
  AppContext* _context;
};

// Listens to the events an extension sends on `name`, for as long as the object lives.
class EventChannel {
 public:
  using Listener = std::function<void(const QCborValue&)>;
  EventChannel(QString name, Listener listener, AppContext* context = nullptr);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

 private:
  QString _name;
  AppContext* _context;
};

}  // namespace tavrel
