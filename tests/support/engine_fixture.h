#pragma once
// An engine without an application library, for tests: extensions register on it through the
// C interface, and its application side is the current AppContext while the fixture lives.

#include <QDir>
#include <QString>

#include "tavrel/engine/engine.h"

namespace tavrel::testing {

class EngineFixture {
 public:
  // `assets` is the assets folder (asset names such as "assets/icons/home.svg" are found below it).
  explicit EngineFixture(const QString& assets = QString())
      : _engine(engine::Engine::Paths{assets, QString(), QString()}, QString(), QStringList()) {
    AppContext::setCurrent(&_engine);
  }
  ~EngineFixture() { AppContext::setCurrent(nullptr); }
  EngineFixture(const EngineFixture&) = delete;
  EngineFixture& operator=(const EngineFixture&) = delete;

  // The registrar an extension's registration entry point takes.
  TavrelRegistrarRef registrar(const char* name) { return _engine.registrar(name); }
  TavrelMessengerRef messenger() { return _engine.messenger(); }
  engine::Engine& engine() { return _engine; }

 private:
  engine::Engine _engine;
};

}  // namespace tavrel::testing
