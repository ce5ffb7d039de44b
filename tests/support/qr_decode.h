#pragma once
// Reads the QR codes in a picture with zbar, an implementation independent of ours.

#include <QImage>
#include <QStringList>

namespace orvessa::test {

// The text of every QR code zbar finds in `image` (its bytes read as UTF-8); transparent pixels
// count as white.
QStringList decodeQr(const QImage& image);

}  // namespace orvessa::test
