#pragma once
// The app's push-message hooks. This platform has no push service, so both do nothing.

#include <qcorotask.h>

#include <QCborMap>
#include <QString>

namespace orvessa {

class UpdatePush {
 public:
  // The push module's start step for the language code `lang`; completes at once.
  static QCoro::Task<> start(QString lang);
};

// The handler for push messages that arrive in the background; completes at once.
QCoro::Task<> orvessaFcmBackground(QCborMap message);

}  // namespace orvessa
