/*
 * Decodes the QR symbols in an image with zbar. The image is flattened onto white, turned into
 * 8-bit grey and copied row by row into a tight buffer. It is then scanned with only QR enabled,
 * and each symbol's data is read as UTF-8. The list is empty when nothing is found.
 */
#include "support/qr_decode.h"

#include <zbar.h>

#include <QPainter>

namespace orvessa::test {

using namespace zbar;

QStringList decodeQr(const QImage& image) {
  // Grey levels over white, one byte per pixel, as zbar's "Y800" format wants them.
  QImage flat(image.size(), QImage::Format_RGB32);
  // Transparent pixels become white instead of black, so the quiet zone around a code survives.
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
  QByteArray pixels;
  pixels.reserve(grey.width() * grey.height());
  // Scan lines are padded to 4 bytes, so a width of 101 gives 104-byte lines. Copying only `width`
  // bytes per row removes the padding.
  for (int y = 0; y < grey.height(); ++y) {
    pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
  }

  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // Every symbology is turned off, then only QR is turned back on.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // Binary content as it is, not converted from a guessed character set.
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* frame = zbar_image_create();
  zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(frame, static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()));
  // No cleanup callback is given, so zbar does not free the buffer; `pixels` must outlive the
  // scan.
  zbar_image_set_data(frame, pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
  QStringList texts;
  // The scan returns the number of symbols found; 0 or a negative result leaves the list empty.
  if (zbar_scan_image(scanner, frame) > 0) {
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(frame); symbol; symbol = zbar_symbol_next(symbol)) {
      texts.append(
          QString::fromUtf8(zbar_symbol_get_data(symbol), static_cast<qsizetype>(zbar_symbol_get_data_length(symbol))));
    }
  }
  zbar_image_destroy(frame);
  zbar_image_scanner_destroy(scanner);
  return texts;
}

}  // namespace orvessa::test
