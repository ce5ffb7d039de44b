#pragma once
// The push-message client. This platform has no push service: the background handler is kept
// and never called.

#include <qcorotask.h>

#include <QCborMap>
#include <functional>

namespace tavrel {

class PushMessaging {
 public:
  using BackgroundHandler = std::function<QCoro::Task<>(QCborMap message)>;

  // Registers the handler for messages that arrive while the application is in the background.
  static void onBackgroundMessage(BackgroundHandler handler);
  // The registered handler (empty when none).
  static const BackgroundHandler& backgroundHandler();
};

}  // namespace tavrel
