#pragma once
// The tones of one hue at one chroma: the palettes a scheme's roles are picked from.

#include "tavrel/ui/color/hct.h"

namespace tavrel::color {

struct TonalPalette {
  double hue = 0;
  double chroma = 0;

  // The colour of this palette at `tone` (0 black .. 100 white).
  QRgb tone(double t) const { return rgbFromHct(hue, chroma, t); }
};

}  // namespace tavrel::color
