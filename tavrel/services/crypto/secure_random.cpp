/*
 * Fills a byte array from the system random generator, one bounded draw per byte.
 */
#include "tavrel/services/crypto/secure_random.h"

#include <QRandomGenerator>

namespace tavrel {

QByteArray secureRandomBytes(qsizetype count) {
  QByteArray bytes(count, Qt::Uninitialized);
  QRandomGenerator* source = QRandomGenerator::system();
  for (char& byte : bytes) {
    byte = static_cast<char>(source->bounded(256));
  }
  return bytes;
}

}  // namespace tavrel
