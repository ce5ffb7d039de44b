#pragma once
// A profile that has every sign-up detail, for the tests that need a customer past sign-up.

#include <QString>

#include "app/profile_store.h"

namespace orvessa::test {

inline UserProfile completeProfile(const QString& name, const QString& email = QString(),
                                   const QString& address = QString()) {
  return UserProfile(UserProfile::Fields{.name = name,
                                         .phone = QStringLiteral("+972 50 000 0000"),
                                         .email = email,
                                         .birthday = QStringLiteral("1990-04-01"),
                                         .country = QStringLiteral("Israel"),
                                         .city = QStringLiteral("Haifa"),
                                         .address = address});
}

}  // namespace orvessa::test
