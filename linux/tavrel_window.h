#pragma once
// The main window of the Linux runner: a top-level window that runs the engine in its client
// area, hidden until the engine's first frame.

#include <QWidget>
#include <memory>

#include "tavrel_view_controller.h"

namespace orvessa::runner {

class TavrelWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TavrelWindow(const tavrel::EngineProject& project);
  ~TavrelWindow() override;

  // Creates the engine's view controller at `size` (logical pixels), registers the extensions,
  // embeds the view and arms the show-after-first-frame callback. False when the engine or its
  // view cannot be created; the window then stays hidden.
  bool Create(const QString& title, QSize size);

 Q_SIGNALS:
  // The window was shown after the engine's first frame.
  void shownAfterFirstFrame();

 private:
  tavrel::EngineProject _project;
  std::unique_ptr<tavrel::TavrelViewController> _viewController;
};

}  // namespace orvessa::runner
