#pragma once
// Start-up of the default cloud app: the project's options, handed once to the cloud app core
// extension before any sign-in or document call.

#include <qcorotask.h>

#include <QString>

namespace tavrel {

struct CloudOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString authDomain;
  QString storageBucket;
};

class CloudApp {
 public:
  // Starts the default app with `options`. Throws PlatformException on failure
  // ("duplicate-app" when it already runs with other options).
  static QCoro::Task<> initializeApp(CloudOptions options);
};

}  // namespace tavrel
