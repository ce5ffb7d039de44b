#pragma once
// Start-up of the default cloud app: the project's options, handed once to the cloud app core
// extension before any sign-in or document call.

#include <qcorotask.h>

#include "tavrel/channel/cloud_core_protocol.h"

namespace tavrel {

class CloudApp {
 public:
  // Starts the default app with `options`. Throws PlatformException on failure
  // ("duplicate-app" when it already runs with other options).
  static QCoro::Task<> initializeApp(CloudOptions options);
};

}  // namespace tavrel
