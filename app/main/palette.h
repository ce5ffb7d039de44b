#pragma once
// The colours that carry the brand, named once.

#include <QColor>
#include <QRgb>

namespace orvessa::brand {

inline constexpr QRgb kBrand = 0xFF12352F;            // theme seed, filled buttons, default icon tint
inline constexpr QRgb kDarkPage = 0xFF0F2A26;         // splash, welcome, sign-in and sign-up details pages
inline constexpr QRgb kLightTint = 0xFFF4F7F5;        // buttons and marks on the dark pages
inline constexpr QRgb kErrorOnDark = 0xFFFFC9C9;      // error text on the dark pages
inline constexpr QRgb kLightBackground = 0xFFF3F6F4;  // page background, light theme
inline constexpr QRgb kDarkBackground = 0xFF10211D;   // page background, dark theme

// `colour` with its alpha replaced by `alpha` (0 to 255), for tints of the brand colours.
inline constexpr QRgb withAlpha(QRgb colour, int alpha) {
  return qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha);
}

// White at a given opacity, for the texts and borders of the dark pages.
inline QColor whiteAt(double opacity) {
  QColor white(Qt::white);
  white.setAlphaF(static_cast<float>(opacity));
  return white;
}

}  // namespace orvessa::brand
