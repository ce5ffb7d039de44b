#pragma once
// How one localcloud runs: where it keeps its data, which project it serves, and its limits.

#include <QString>

namespace localcloud {

struct Options {
  QString dataDir;
  QString projectId;
  QString adminEmail;
  // Google ID tokens are taken without a signature check, as the vendor's auth emulator takes
  // them; off unless the operator turns it on.
  bool acceptUnsignedGoogleTokens = false;
  // Wrong passwords taken in a burst, per account and per client, before further attempts are
  // refused with TOO_MANY_ATTEMPTS_TRY_LATER; the allowance comes back over ten minutes.
  int failedSignInsPerAccount = 10;
  int failedSignInsPerClient = 100;
};

}  // namespace localcloud
