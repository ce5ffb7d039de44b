#pragma once
// What assistive tools see of a button that shows one choice of a set whose selection its owner
// decides (a chip, a tab): checked while chosen, and its press (or toggle) is a tap, so the owner
// hears of it as of a click. The stock interface of a checkable button toggles it behind the
// owner's back.

#include <QAccessible>

class QAbstractButton;

namespace tavrel {

// Gives `button` that interface, with `role` (RadioButton for a chip, PageTab for a tab). Call it
// first in the button's constructor, before its text or state can make a tool ask for another one.
void markAsChoice(QAbstractButton* button, QAccessible::Role role);

}  // namespace tavrel
