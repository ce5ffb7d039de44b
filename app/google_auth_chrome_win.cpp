/*
 * Lists Chrome's Windows install paths, then a per-user copy under the folder that LOCALAPPDATA
 * names.
 */
#include "app/google_auth_chrome.h"

namespace orvessa {

ChromeInstallLocations chromeInstallLocations() {
  return {{u"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
           u"C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"},
          u"LOCALAPPDATA",
          u"\\Google\\Chrome\\Application\\chrome.exe"};
}

}  // namespace orvessa
