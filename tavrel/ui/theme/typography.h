#pragma once
// The faces and the default size the toolkit writes in. The faces are the same on every platform:
// Noto Sans for Latin (and the other scripts it covers), Noto Sans Arabic and Noto Sans Hebrew.
// Qt tries them in this order for each run of text and takes the first that has the run's script,
// so each script gets its own face rather than whatever the system's font configuration prefers
// for the language.

#include <QFont>
#include <QStringList>

namespace tavrel {

// The families of the toolkit's text, in the order they are tried.
QStringList textFamilies();

// The toolkit's default text: those families at 14 logical pixels.
QFont defaultFont();

// Makes defaultFont() the application's font, so every widget and every window of its own
// (tooltips, menus, dialogs) starts from it.
void applyDefaultFont();

}  // namespace tavrel
