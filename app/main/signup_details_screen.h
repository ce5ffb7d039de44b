#pragma once
// STUB until the sign-in branch lands.
#include <QLabel>
#include <functional>
#include "app/i18n.h"
#include "app/profile_store.h"
namespace orvessa {
class SignupDetailsScreen : public QLabel {
  Q_OBJECT
 public:
  SignupDetailsScreen(tavrel::CloudUser user, I18n i18n, UserProfile profile, std::function<void()> onRefresh,
                      std::function<void(const UserProfile&)> onDone, QWidget* parent = nullptr)
      : QLabel(QStringLiteral("signup"), parent), onDone(std::move(onDone)) {
    (void)user; (void)i18n; (void)profile; (void)onRefresh;
    setObjectName(QStringLiteral("signupDetailsScreen"));
  }
  std::function<void(const UserProfile&)> onDone;
};
}  // namespace orvessa
