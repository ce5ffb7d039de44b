#pragma once
// Hue, chroma and tone: CAM16 hue and chroma under fixed sRGB viewing conditions, with CIE L* as
// the tone. Tone alone decides contrast between two colours, hue and chroma decide their character.

#include <QRgb>

namespace tavrel::color {

struct Hct {
  double hue = 0;     // CAM16 hue angle in degrees, [0, 360)
  double chroma = 0;  // CAM16 chroma
  double tone = 0;    // CIE L*, [0, 100]
};

// The hue, chroma and tone of an sRGB colour (its alpha is ignored).
Hct hctFromRgb(QRgb rgb);

// The opaque sRGB colour with `hue`, the given chroma or the most that sRGB holds at that hue and
// tone, and `tone` as L*, rounded to 8 bits per channel the way Material's own solver rounds it.
QRgb rgbFromHct(double hue, double chroma, double tone);

// CIE relative luminance Y (white = 100) of an L* tone.
double yFromTone(double tone);

}  // namespace tavrel::color
