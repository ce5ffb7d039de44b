#pragma once
// A value that tells its listeners when it changes, and only then.

#include <QObject>
#include <utility>

namespace tavrel {

// The signal carrier of ObservableValue; templates cannot declare signals themselves.
class ObservableNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  // The value has just changed; read it from the observable.
  void changed();
};

template <typename T>
class ObservableValue {
 public:
  explicit ObservableValue(T initial = T{}) : _value(std::move(initial)) {}
  ObservableValue(const ObservableValue&) = delete;
  ObservableValue& operator=(const ObservableValue&) = delete;

  // The current value.
  const T& value() const { return _value; }

  // Stores `value`; listeners run, on this thread and before this returns, only when it differs
  // from the value held so far.
  void setValue(T value) {
    if (value == _value) {
      return;
    }
    _value = std::move(value);
    Q_EMIT _notifier.changed();
  }

  // Calls `listener` (no arguments) after every change for as long as `context` lives, or until
  // the returned connection is disconnected.
  template <typename Listener>
  QMetaObject::Connection subscribe(const QObject* context, Listener&& listener) {
    return QObject::connect(&_notifier, &ObservableNotifier::changed, context, std::forward<Listener>(listener));
  }

  // The carrier itself, for callers that connect with QObject::connect or QSignalSpy.
  const ObservableNotifier* notifier() const { return &_notifier; }

 private:
  T _value;
  ObservableNotifier _notifier;
};

}  // namespace tavrel
