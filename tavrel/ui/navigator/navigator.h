#pragma once
// STUB until the console branch lands.
#include <QStackedLayout>
#include <QWidget>
namespace tavrel {
class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* home, QWidget* parent = nullptr) : QWidget(parent), _stack(new QStackedLayout(this)) { setHome(home); setProperty("_tavrel_navigator", true); }
  void setHome(QWidget* home) { if (_home) { _stack->removeWidget(_home); _home->hide(); _home->deleteLater(); } _home = home; _stack->insertWidget(0, home); if (_stack->count() == 1) _stack->setCurrentIndex(0); }
  void push(QWidget* page) { _stack->addWidget(page); _stack->setCurrentWidget(page); }
  void pop() { if (_stack->count() > 1) { QWidget* top = _stack->widget(_stack->count() - 1); _stack->removeWidget(top); top->deleteLater(); } }
  int depth() const { return _stack->count(); }
  static Navigator* of(const QWidget* w) { for (; w; w = w->parentWidget()) if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return n; return nullptr; }
 private:
  QStackedLayout* _stack;
  QWidget* _home = nullptr;
};
}  // namespace tavrel
