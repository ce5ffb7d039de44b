#pragma once
// Google sign-in on the desktop: a loopback listener serves a page that runs the identity
// provider's browser sign-in in the system browser and posts the Google tokens back, and the app
// signs in to the cloud with a Google credential made of them.
//
// The loopback exchange, for one run with its own port and `state` value:
//   GET "/"                          the sign-in page (any number of times)
//   POST "/token?state=<state>"      200, then a JSON object {"idToken": .., "accessToken": ..}
//                                    completes the run (the first one only)
//   any method "/cancel?state=<state>"  200, cancels the run (if nothing completed it yet)
//   anything else                    404
// The run waits at most the time limit (240 s) after starting the browser.

#include <qcorotask.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "tavrel/services/desktop/desktop_system.h"

namespace orvessa {

// Where Chrome is looked for: the fixed paths in order, then, only when the environment holds
// `userVariable`, its value (unchanged, even when empty) followed by `userSuffix`.
struct ChromeCandidates {
  QStringList fixedPaths;
  QString userVariable;  // empty: no per-user location
  QString userSuffix;

  // Chrome's usual install locations on this operating system.
  static ChromeCandidates forThisPlatform();
  // The paths to test, in order.
  QStringList paths(const tavrel::DesktopSystem& system) const;
};

// The cloud project values the page's provider app starts with, and where its scripts load from.
struct PageOptions {
  QString apiKey;
  QString authDomain;
  QString projectId;
  QString appId;
  QString storageBucket;
  QString scriptCdnBaseUrl;

  // The build settings, the same as the app's cloud start-up.
  static PageOptions fromSettings();
};

// Everything a run reaches outside itself. Each run copies the current value when it starts;
// tests replace parts of it.
struct GoogleDesktopSeams {
  // Signs in to the cloud sign-in client of the default cloud app with a Google credential of
  // these tokens, exactly as the page posted them (none when the page sent none).
  using CredentialSignIn =
      std::function<QCoro::Task<>(std::optional<QString> idToken, std::optional<QString> accessToken)>;

  tavrel::DesktopSystem system = tavrel::DesktopSystem::real();
  ChromeCandidates chrome = ChromeCandidates::forThisPlatform();
  PageOptions page = PageOptions::fromSettings();
  std::chrono::milliseconds timeLimit = std::chrono::seconds(240);
  CredentialSignIn signInWithCredential;  // empty: the cloud sign-in client

  static GoogleDesktopSeams& current();
};

// One complete sign-in run. Completes with nothing once the cloud sign-in with the Google
// credential succeeded; fails with ("unknown", "no-browser"), ("unknown", "missing-token"),
// ("canceled", "canceled"), or the failure of a step underneath, unchanged. The listener is
// closed before the run completes or fails, whatever happened after it was bound.
QCoro::Task<> signInWithGoogleDesktop();

// Starts Chrome on `url` (the first candidate that exists, with exactly "--new-window" and the
// address), else hands `url` to the link opener. Fails with ("unknown", "no-browser") when the
// link opener did not open it either.
QCoro::Task<> _openChrome(QUrl url);

// The sign-in page for a run's `state`, with the cloud project values of `options`.
QString _page(const QString& state, const PageOptions& options = PageOptions::fromSettings());

}  // namespace orvessa
