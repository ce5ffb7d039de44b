#pragma once
// Opens an address outside the application (the system's browser or the handler of its scheme),
// through the link-opener extension.

#include <qcorotask.h>

#include <QUrl>

namespace tavrel {

class LinkOpener {
 public:
  // Opens `url` in an external application. Resumes with false when nothing could open it;
  // throws PlatformException when the extension cannot be reached.
  static QCoro::Task<bool> open(QUrl url);
};

}  // namespace tavrel
