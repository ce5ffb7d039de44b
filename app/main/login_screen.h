#pragma once
// STUB until the sign-in branch lands.
#include <QLabel>
#include <functional>
#include "app/i18n.h"
namespace orvessa {
class LoginScreen : public QLabel {
  Q_OBJECT
 public:
  LoginScreen(I18n i18n, std::function<void()> onRefresh, QWidget* parent = nullptr)
      : QLabel(QStringLiteral("login"), parent), _i18n(std::move(i18n)), _onRefresh(std::move(onRefresh)) {
    setObjectName(QStringLiteral("loginScreen"));
  }
  I18n _i18n;
  std::function<void()> _onRefresh;
};
}  // namespace orvessa
