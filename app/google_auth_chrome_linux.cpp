/*
 * Lists Chrome's usual Linux install paths; no per-user folder is searched.
 */
#include "app/google_auth_chrome.h"

namespace orvessa {

ChromeInstallLocations chromeInstallLocations() {
  return {{u"/opt/google/chrome/chrome", u"/usr/bin/google-chrome-stable", u"/usr/bin/google-chrome"}, {}, {}};
}

}  // namespace orvessa
