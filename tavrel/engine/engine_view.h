#pragma once
// The engine's view: the widget the application mounts its root into. It tells the engine
// after every frame it paints and reports the application's lifecycle from its window.

#include <QWidget>

namespace tavrel::engine {

class Engine;

class EngineView : public QWidget {
  Q_OBJECT

 public:
  explicit EngineView(Engine* engine);


 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void watchWindow();
  Engine* _engine;
  QObject* _watchedWindow = nullptr;
};

}  // namespace tavrel::engine
