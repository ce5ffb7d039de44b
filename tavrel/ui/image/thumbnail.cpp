#include "tavrel/ui/image/thumbnail.h"

#include <qcorofuture.h>

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrel {

namespace {

// Two workers: enough to keep up with a list's new rows, few enough to leave the cores to the
// event loop and the renderer.
QThreadPool& workers() {
  static QThreadPool pool;
  static const bool configured = [] {
    pool.setMaxThreadCount(2);
    return true;
  }();
  Q_UNUSED(configured);
  return pool;
}

QImage decode(const QByteArray& data, ImageEncoding encoding, QSize cover) {
  QByteArray bytes = data;
  if (encoding == ImageEncoding::base64) {
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    bytes = std::move(*decoded);
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The reader's allocation limit refuses pictures whose pixels would not fit in memory.
  const QSize size = reader.size();
  if (size.isValid() && cover.isValid() && (size.width() > cover.width() || size.height() > cover.height())) {
    reader.setScaledSize(size.scaled(cover, Qt::KeepAspectRatioByExpanding));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (cover.isValid() && (image.width() > 2 * cover.width() && image.height() > 2 * cover.height())) {
    // Readers that cannot decode at a smaller size give the whole picture.
    image = image.scaled(cover, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

QCoro::Task<QImage> decodeThumbnail(QByteArray data, ImageEncoding encoding, QSize cover,
                                    std::shared_ptr<const std::atomic_bool> cancelled) {
  QFuture<QImage> future = QtConcurrent::run(&workers(), [data = std::move(data), encoding, cover, cancelled] {
    if (cancelled && cancelled->load()) return QImage();
    return decode(data, encoding, cover);
  });
  co_return co_await future;
}

}  // namespace tavrel
