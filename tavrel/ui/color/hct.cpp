#include "tavrel/ui/color/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrel::color {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;
// CIE L*: the cube-root segment ends at (6/29)^3 and continues as a line of slope (29/3)^3.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Linear sRGB (0..100) to CIE XYZ under D65; its middle row is the luminance used for the tone.
constexpr Mat3 kRgbToXyz = {{
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
}};

// CAM16's cone response space.
constexpr Mat3 kXyzToCone = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 inverse(const Mat3& m) {
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  return {{
      {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
      {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
      {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
  }};
}

double linearized(int channel) {
  const double v = channel / 255.0;
  return 100.0 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

int delinearized(double linear) {
  const double v = linear / 100.0;
  const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(encoded * 255.0)), 0, 255);
}

QRgb rgbFromLinear(const Vec3& linear) {
  return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double toneFromY(double y) {
  const double ratio = y / 100.0;
  return ratio <= kEpsilon ? kKappa * ratio : 116.0 * std::cbrt(ratio) - 16.0;
}

double luminance(const Vec3& linear) {
  return kRgbToXyz[1][0] * linear[0] + kRgbToXyz[1][1] * linear[1] + kRgbToXyz[1][2] * linear[2];
}

// CAM16 under the conditions sRGB content is usually seen in: a D65 display white, a mid-grey
// background (L* 50), a 200 lx average surround, and no discounting of the illuminant.
struct ViewingConditions {
  Mat3 rgbToCone{};  // linear sRGB to D65 cone responses, each scaled by its adaptation factor
  Mat3 coneToRgb{};
  Mat3 responseToOpponent{};  // compressed responses to (A / Nbb, a, b)
  Mat3 opponentToResponse{};
  double fl = 0, n = 0, nbb = 0, ncb = 0, c = 0, nc = 0, z = 0, aw = 0, chromaFactor = 0;

  ViewingConditions() {
    const Vec3 white = mul(kRgbToXyz, {100.0, 100.0, 100.0});
    const double backgroundY = yFromTone(50.0);
    const double adaptingLuminance = 200.0 / kPi * backgroundY / 100.0;
    const double f = 1.0;
    c = 0.69;
    nc = 1.0;
    const double degree = std::clamp(f * (1.0 - 1.0 / 3.6 * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    const Vec3 whiteCone = mul(kXyzToCone, white);
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    fl = k4 * adaptingLuminance + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * adaptingLuminance);
    n = backgroundY / white[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    chromaFactor = std::pow(1.64 - std::pow(0.29, n), 0.73);

    const Mat3 rgbToRawCone = [] {
      Mat3 m{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int l = 0; l < 3; ++l) m[i][j] += kXyzToCone[i][l] * kRgbToXyz[l][j];
      return m;
    }();
    double adaptedWhite[3];
    for (int i = 0; i < 3; ++i) {
      const double factor = degree * white[1] / whiteCone[i] + 1.0 - degree;
      for (int j = 0; j < 3; ++j) rgbToCone[i][j] = factor * rgbToRawCone[i][j];
      adaptedWhite[i] = factor * whiteCone[i];
    }
    coneToRgb = inverse(rgbToCone);

    responseToOpponent = {{
        {2.0, 1.0, 0.05},
        {1.0, -12.0 / 11.0, 1.0 / 11.0},
        {1.0 / 9.0, 1.0 / 9.0, -2.0 / 9.0},
    }};
    opponentToResponse = inverse(responseToOpponent);
    aw = (2.0 * compress(adaptedWhite[0]) + compress(adaptedWhite[1]) + 0.05 * compress(adaptedWhite[2])) * nbb;
  }

  // The post-adaptation non-linear response, without its constant offset of 0.1: that cancels out
  // of the achromatic response against white and of the opponent signals, and is added back where
  // the responses are summed for chroma.
  double compress(double cone) const {
    const double x = std::pow(fl * std::abs(cone) / 100.0, 0.42);
    return std::copysign(400.0 * x / (x + 27.13), cone);
  }

  // Inverse of compress; NaN when no finite cone response gives `response`.
  double expand(double response) const {
    const double magnitude = std::abs(response);
    if (magnitude >= 400.0) return std::nan("");
    return std::copysign(100.0 / fl * std::pow(27.13 * magnitude / (400.0 - magnitude), 1.0 / 0.42), response);
  }

  static double eccentricity(double hueRadians) { return 0.25 * (std::cos(hueRadians + 2.0) + 3.8); }
};

const ViewingConditions& conditions() {
  static const ViewingConditions vc;
  return vc;
}

struct Appearance {
  double lightness = 0;  // J
  double chroma = 0;     // C
  double hue = 0;        // h, degrees
};

Appearance appearanceOf(const Vec3& linear) {
  const ViewingConditions& vc = conditions();
  const Vec3 cone = mul(vc.rgbToCone, linear);
  const Vec3 response = {vc.compress(cone[0]), vc.compress(cone[1]), vc.compress(cone[2])};
  const Vec3 opponent = mul(vc.responseToOpponent, response);
  const double a = opponent[1];
  const double b = opponent[2];
  double hue = std::atan2(b, a) * 180.0 / kPi;
  if (hue < 0) hue += 360.0;
  const double j = 100.0 * std::pow(opponent[0] * vc.nbb / vc.aw, vc.c * vc.z);
  const double et = ViewingConditions::eccentricity(hue * kPi / 180.0);
  const double t = 50000.0 / 13.0 * vc.nc * vc.ncb * et * std::hypot(a, b) /
                   (response[0] + response[1] + 1.05 * response[2] + 0.305);
  const double chroma = std::pow(t, 0.9) * std::sqrt(j / 100.0) * vc.chromaFactor;
  return {j, chroma, hue};
}

// Linear sRGB of a CAM16 colour; components are NaN where the colour has no finite stimulus.
Vec3 linearOf(double lightness, double chroma, double hueDegrees) {
  const ViewingConditions& vc = conditions();
  const double hue = hueDegrees * kPi / 180.0;
  const double cosH = std::cos(hue);
  const double sinH = std::sin(hue);
  const double t = std::pow(chroma / (std::sqrt(lightness / 100.0) * vc.chromaFactor), 1.0 / 0.9);
  const double achromatic = std::pow(lightness / 100.0, 1.0 / (vc.c * vc.z)) * vc.aw / vc.nbb;
  // The response sum in the denominator of t (with the offset the compressed responses carry) is
  // itself linear in (A, a, b), so the opponent magnitude solves a linear equation.
  const Mat3& inv = vc.opponentToResponse;
  const double sumA = inv[0][0] + inv[1][0] + 1.05 * inv[2][0];
  const double sumRa = inv[0][1] + inv[1][1] + 1.05 * inv[2][1];
  const double sumRb = inv[0][2] + inv[1][2] + 1.05 * inv[2][2];
  const double k = 50000.0 / 13.0 * vc.nc * vc.ncb * ViewingConditions::eccentricity(hue);
  const double denominator = k - t * (sumRa * cosH + sumRb * sinH);
  if (!(denominator > 0)) return {std::nan(""), std::nan(""), std::nan("")};
  const double magnitude = t * (sumA * achromatic + 0.305) / denominator;
  const Vec3 response = mul(inv, {achromatic, magnitude * cosH, magnitude * sinH});
  const Vec3 cone = {vc.expand(response[0]), vc.expand(response[1]), vc.expand(response[2])};
  return mul(vc.coneToRgb, cone);
}

// Where the wanted hue meets the border of the cube's cross-section at luminance `y`. Grey is not
// quite achromatic under these viewing conditions, so near black and white the hue need not run
// round the border once: it may meet it twice or not at all.
struct Crossing {
  Vec3 linear;
  double chroma;
  double lightness;
};

Vec3 along(const Vec3& from, const Vec3& to, double s) {
  return {from[0] + s * (to[0] - from[0]), from[1] + s * (to[1] - from[1]), from[2] + s * (to[2] - from[2])};
}

double hueOffset(double hue, double wanted) {
  double d = std::fmod(hue - wanted, 360.0);
  if (d > 180.0)
    d -= 360.0;
  else if (d <= -180.0)
    d += 360.0;
  return d;
}

std::vector<Vec3> crossSection(double y) {
  const Vec3 weights = kRgbToXyz[1];
  std::vector<Vec3> corners;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (double fu : {0.0, 100.0}) {
      for (double fv : {0.0, 100.0}) {
        const double value = (y - weights[u] * fu - weights[v] * fv) / weights[axis];
        if (value < 0.0 || value > 100.0) continue;
        Vec3 p{};
        p[axis] = value;
        p[u] = fu;
        p[v] = fv;
        const bool known = std::any_of(corners.begin(), corners.end(), [&](const Vec3& q) {
          return std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) < 1e-9;
        });
        if (!known) corners.push_back(p);
      }
    }
  }
  // Order the corners round the polygon: by angle about their centroid, within the plane.
  Vec3 centre{};
  for (const Vec3& p : corners)
    for (int i = 0; i < 3; ++i) centre[i] += p[i] / static_cast<double>(corners.size());
  const Vec3 e1 = {corners[0][0] - centre[0], corners[0][1] - centre[1], corners[0][2] - centre[2]};
  const Vec3 e2 = {weights[1] * e1[2] - weights[2] * e1[1], weights[2] * e1[0] - weights[0] * e1[2],
                   weights[0] * e1[1] - weights[1] * e1[0]};
  const auto angle = [&](const Vec3& p) {
    const Vec3 d = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    return std::atan2(d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2], d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2]);
  };
  std::sort(corners.begin(), corners.end(), [&](const Vec3& l, const Vec3& r) { return angle(l) < angle(r); });
  return corners;
}

std::vector<Crossing> crossings(double hue, const std::vector<Vec3>& polygon) {
  constexpr int kSamples = 24;
  std::vector<Crossing> found;
  for (std::size_t edge = 0; edge < polygon.size(); ++edge) {
    const Vec3& from = polygon[edge];
    const Vec3& to = polygon[(edge + 1) % polygon.size()];
    const auto at = [&](double s) { return along(from, to, s); };
    const auto offset = [&](double s) { return hueOffset(appearanceOf(at(s)).hue, hue); };
    double previous = offset(0.0);
    for (int i = 1; i <= kSamples; ++i) {
      double lo = static_cast<double>(i - 1) / kSamples;
      double hi = static_cast<double>(i) / kSamples;
      const double current = offset(hi);
      // A sign change away from the opposite hue is a crossing; the start of each edge was
      // counted as the end of the one before.
      const bool crosses = (previous < 0.0) != (current < 0.0) && std::abs(previous) < 90.0 && std::abs(current) < 90.0;
      if (crosses) {
        const bool risingAtLo = previous < 0.0;
        for (int step = 0; step < 100 && hi - lo > 1e-16; ++step) {
          const double mid = 0.5 * (lo + hi);
          if ((offset(mid) < 0.0) == risingAtLo)
            lo = mid;
          else
            hi = mid;
        }
        const Vec3 p = at(0.5 * (lo + hi));
        const Appearance a = appearanceOf(p);
        found.push_back({p, a.chroma, a.lightness});
      }
      previous = current;
    }
  }
  return found;
}

// With no border colour of the wanted hue, the border colour nearest to it in hue.
Vec3 nearestInHue(double hue, const std::vector<Vec3>& polygon) {
  Vec3 best = polygon[0];
  double bestOffset = 360.0;
  for (std::size_t edge = 0; edge < polygon.size(); ++edge) {
    const Vec3& from = polygon[edge];
    const Vec3& to = polygon[(edge + 1) % polygon.size()];
    for (int i = 0; i < 64; ++i) {
      const Vec3 p = along(from, to, i / 64.0);
      const double d = std::abs(hueOffset(appearanceOf(p).hue, hue));
      if (d < bestOffset) {
        bestOffset = d;
        best = p;
      }
    }
  }
  return best;
}

}  // namespace

double yFromTone(double tone) {
  const double f = (tone + 16.0) / 116.0;
  const double cube = f * f * f;
  return 100.0 * (cube > kEpsilon ? cube : tone / kKappa);
}

Hct hctFromRgb(QRgb rgb) {
  const Vec3 linear = {linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
  const Appearance appearance = appearanceOf(linear);
  return {appearance.hue, appearance.chroma, toneFromY(luminance(linear))};
}

QRgb rgbFromHct(double hue, double chroma, double tone) {
  if (chroma < 1e-4 || tone < 1e-4 || tone > 100.0 - 1e-4) {
    const double y = yFromTone(std::clamp(tone, 0.0, 100.0));
    return rgbFromLinear({y, y, y});
  }
  hue = std::fmod(hue, 360.0);
  if (hue < 0) hue += 360.0;
  const double y = yFromTone(tone);
  const std::vector<Vec3> polygon = crossSection(y);
  const std::vector<Crossing> border = crossings(hue, polygon);
  if (border.empty()) return rgbFromLinear(nearestInHue(hue, polygon));
  const auto [least, most] = std::minmax_element(
      border.begin(), border.end(), [](const Crossing& l, const Crossing& r) { return l.chroma < r.chroma; });
  if (chroma >= most->chroma) return rgbFromLinear(most->linear);

  // Along the wanted hue and chroma, luminance rises with CAM16 lightness. Start from the
  // lightness of the grey and the border colours at this tone and widen until the answer is
  // enclosed.
  const auto excess = [&](double j) { return luminance(linearOf(j, chroma, hue)) - y; };
  double lo = appearanceOf({y, y, y}).lightness;
  double hi = lo;
  for (const Crossing& c : border) {
    lo = std::min(lo, c.lightness);
    hi = std::max(hi, c.lightness);
  }
  for (int i = 0; i < 60 && !(excess(lo) <= 0.0); ++i) lo *= 0.8;
  for (int i = 0; i < 60 && !(excess(hi) >= 0.0); ++i) hi *= 1.1;
  for (int i = 0; i < 200 && hi - lo > 1e-13; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (excess(mid) < 0.0)
      lo = mid;
    else
      hi = mid;
  }
  const Vec3 linear = linearOf(0.5 * (lo + hi), chroma, hue);
  constexpr double kSlack = 1e-7;
  const bool inside =
      std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -kSlack && v <= 100.0 + kSlack; });
  if (inside && std::abs(luminance(linear) - y) < 1e-7) return rgbFromLinear(linear);
  // Less chroma than any colour of this hue and tone has: the least there is.
  return rgbFromLinear(least->linear);
}

}  // namespace tavrel::color
