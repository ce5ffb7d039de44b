#include "app/main/gate.h"

#include <QVBoxLayout>

#include "app/main/mark.h"
#include "app/main/welcome_screen.h"

namespace orvessa {

Gate::Gate(int key, GateConfig config, QWidget* parent) : QWidget(parent), _key(key) {
  _config.emplace(std::move(config));
  setObjectName(QStringLiteral("gate"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void Gate::configure(GateConfig config) {
  _config.emplace(std::move(config));
  rebuild();
}

void Gate::rebuild() {
  QWidget* next = nullptr;
  if (!_config->welcomeSeen) {
    next = new WelcomeScreen(_config->i18n, _config->onLang, _config->onStart, _config->onRefresh, this);
  } else {
    next = new SplashPage(_config->i18n.t(QStringLiteral("splashTag")), this);
  }
  if (_page != nullptr) {
    layout()->removeWidget(_page);
    _page->deleteLater();
    _page->hide();
  }
  _page = next;
  layout()->addWidget(_page);
}

}  // namespace orvessa
