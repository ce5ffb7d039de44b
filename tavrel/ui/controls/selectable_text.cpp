#include "tavrel/ui/controls/selectable_text.h"

namespace tavrel {

SelectableText::SelectableText(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Plain text always: what is shown is never read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
}

}  // namespace tavrel
