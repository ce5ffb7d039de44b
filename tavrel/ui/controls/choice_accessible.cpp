/*
 * Gives buttons marked by markAsChoice an accessible interface of their own. markAsChoice stores
 * the role in a dynamic property and, on its first call, installs a factory that Qt consults when
 * it needs an interface for an object. The factory answers only for widget-type QAbstractButtons
 * that carry that property. Its interface reports them checkable and checked as the button is,
 * names them by their text, and performs press and toggle alike as a click.
 */
#include "tavrel/ui/controls/choice_accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace tavrel {
namespace {

constexpr char kRoleProperty[] = "_tavrel_choice_role";

class ChoiceAccessible : public QAccessibleWidget {
 public:
  ChoiceAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

  QString text(QAccessible::Text kind) const override {
    // An accessible name set on the widget wins; otherwise the visible text is the name.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
  void doAction(const QString& name) override {
    // Both actions go through click(), so the button's own click handling decides what happens;
    // nothing happens while it is disabled.
    if ((name == pressAction() || name == toggleAction()) && button()->isEnabled()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* choiceAccessible(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  auto* button = qobject_cast<QAbstractButton*>(object);
  if (!role.isValid() || !button) return nullptr;
  return new ChoiceAccessible(button, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void markAsChoice(QAbstractButton* button, QAccessible::Role role) {
  // The static local runs the installation once, however many buttons are marked.
  static const bool installed = [] {
    QAccessible::installFactory(&choiceAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  button->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace tavrel
