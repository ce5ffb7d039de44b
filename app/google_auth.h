#pragma once
// The one entry to Google sign-in that the rest of the app calls.

#include <qcorotask.h>

namespace orvessa {

class GoogleAuth {
 public:
  // Signs in to the cloud with a Google account, through the system browser. Completes once the
  // account is signed in (the app hears of it through the sign-in state); fails with the cloud
  // sign-in client's failure: ("unknown", "no-browser"), ("unknown", "missing-token"),
  // ("canceled", "canceled"), or whatever the steps underneath raised.
  static QCoro::Task<> signIn();
};

}  // namespace orvessa
