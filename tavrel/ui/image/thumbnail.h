#pragma once
// Small pictures decoded off the event loop: an image file's bytes (plain or base64) turned into
// an image scaled down to cover a given size. A large photo takes tens of milliseconds to
// decode, which must not hold up the frames of a scrolling list.

#include <qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <atomic>
#include <memory>

namespace tavrel {

enum class ImageEncoding { bytes, base64 };

// Decodes `data` on a background worker and resumes on the event loop with the picture, scaled
// (aspect kept) so that it just covers `cover`, or never larger than it is. A null image when
// the data is no picture, base64 that is not valid, a picture too large to decode, or when
// `cancelled` was set before the worker got to it.
QCoro::Task<QImage> decodeThumbnail(QByteArray data, ImageEncoding encoding, QSize cover,
                                    std::shared_ptr<const std::atomic_bool> cancelled = {});

}  // namespace tavrel
