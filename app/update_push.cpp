/*
 * Both coroutines mark their argument unused and finish with a bare co_return.
 */
#include "app/update_push.h"

namespace orvessa {

QCoro::Task<> UpdatePush::start(QString lang) {
  Q_UNUSED(lang);
  co_return;
}

QCoro::Task<> orvessaFcmBackground(QCborMap message) {
  Q_UNUSED(message);
  co_return;
}

}  // namespace orvessa
