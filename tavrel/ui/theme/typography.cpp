/*
 * Builds the default font from textFamilies() at a pixel size of 14 and installs it as the
 * application font.
 */
#include "tavrel/ui/theme/typography.h"

#include <QApplication>

namespace tavrel {

namespace {
constexpr int kDefaultTextPixels = 14;
}  // namespace

QStringList textFamilies() {
  return {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Hebrew")};
}

QFont defaultFont() {
  QFont font;
  font.setFamilies(textFamilies());
  font.setPixelSize(kDefaultTextPixels);
  return font;
}

void applyDefaultFont() { QApplication::setFont(defaultFont()); }

}  // namespace tavrel
