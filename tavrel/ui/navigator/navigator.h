#pragma once
// The page navigator: a stack of pages over a home page. A pushed page zooms in over the page
// underneath, which stays alive (and keeps its state) while hidden; closing the top page deletes
// it and zooms back out. The back button and Escape close the top page.

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "tavrel/ui/controls/icon_button.h"

class QShortcut;
class QVariantAnimation;

namespace tavrel {

class Navigator : public QWidget {
  Q_OBJECT

 public:
  // The page transition: 300 ms on the fast-out-slow-in curve; the incoming page grows from 85 %
  // and fades in during the first quarter, the page underneath grows to 105 %.
  static constexpr int kTransitionMs = 300;

  // `home` is the bottom page; the navigator owns it (null: none yet).
  explicit Navigator(QWidget* home = nullptr, QWidget* parent = nullptr);

  // Replaces the home page (the old one is deleted); the pages above it stay.
  void setHome(QWidget* home);
  QWidget* home() const { return _pages.value(0); }

  // Shows `page` on top with the page transition; the navigator owns it from now on.
  void push(QWidget* page);
  // Closes the top page: it is hidden at once and deleted as soon as control returns to the
  // event loop (its state ends), and the page underneath zooms back in. Nothing happens when only the home page is
  // left.
  void pop();
  bool canPop() const { return _pages.size() > 1; }
  // The page shown (or being shown) on top.
  QWidget* top() const { return _pages.isEmpty() ? nullptr : _pages.last(); }
  // The pages above the home page.
  int depth() const { return std::max(0, static_cast<int>(_pages.size()) - 1); }

  // The nearest navigator among `widget` and its ancestors; null when there is none.
  static Navigator* of(const QWidget* widget);

  // The running transition (tests drive it to its end); finishes at once when called with
  // a running one.
  QVariantAnimation* transition() const { return _transition; }
  bool isTransitioning() const;
  void finishTransition();

 Q_SIGNALS:
  // A page was pushed.
  void pushed(QWidget* page);
  // The top page was closed (and deleted).
  void popped();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Overlay;
  void close(QWidget* page);
  void startTransition(QPixmap below, QPixmap above, bool forward);
  void transitionEnded();
  void rememberFocus(QWidget* page);
  void focusPage(QWidget* page);

  QList<QWidget*> _pages;
  QHash<QWidget*, QPointer<QWidget>> _focus;
  Overlay* _overlay;
  QVariantAnimation* _transition;
  QShortcut* _escape;
};

// The standard back button: the back arrow (mirrored right to left) that closes the top page
// of the nearest navigator. Its tooltip and accessible name are the toolkit's "Back".
class BackButton : public IconButton {
  Q_OBJECT

 public:
  explicit BackButton(QWidget* parent = nullptr);

  // The toolkit's own text for the button, in the application's language.
  static QString label();
};

}  // namespace tavrel
