#pragma once
// STUB until the console branch lands.
#include <QLabel>
#include "app/i18n.h"
namespace orvessa {
class AdminDashboard : public QLabel {
  Q_OBJECT
 public:
  explicit AdminDashboard(I18n i18n, QWidget* parent = nullptr) : QLabel(QStringLiteral("admin"), parent) { (void)i18n; setObjectName(QStringLiteral("adminDashboard")); }
};
}  // namespace orvessa
