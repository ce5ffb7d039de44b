#include "tavrel/ui/color/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

// The colour science of Material's dynamic colour, arithmetic for arithmetic: a scheme is only the
// same as the one every other Material app computes from the seed when each step rounds the way
// theirs does. Two things differ from the textbook and decide about one value in a hundred: the
// linear-sRGB to XYZ matrix below, and a solver for HCT to RGB that stops after a few Newton steps
// instead of solving to full precision.

namespace tavrel::color {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;
// CIE L*: the cube-root segment ends at (6/29)^3 and continues as a line of slope (29/3)^3.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Linear sRGB (0..100) to CIE XYZ; its middle row is the luminance that tone is made of.
constexpr Mat3 kRgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr Vec3 kLuminance = kRgbToXyz[1];
// The D65 white the viewing conditions adapt to.
constexpr Vec3 kWhite = {95.047, 100.0, 108.883};

// CAM16's cone response space.
constexpr Mat3 kXyzToCone = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
          v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

Mat3 product(const Mat3& a, const Mat3& b) {
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return m;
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

double signum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }

// Rounds half up, as the reference does.
int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// 0..1 sRGB-encoded to 0..100 linear.
double linearizedUnit(double normalized) {
  return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double linearized(int channel) { return linearizedUnit(channel / 255.0); }

// 0..100 linear to 0..255 encoded, not rounded.
double trueDelinearized(double linear) {
  const double normalized = linear / 100.0;
  const double encoded = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return encoded * 255.0;
}

int delinearized(double linear) { return std::clamp(roundHalfUp(trueDelinearized(linear)), 0, 255); }

QRgb rgbFromLinear(const Vec3& linear) {
  return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double labF(double t) { return t > kEpsilon ? std::pow(t, 1.0 / 3.0) : (kKappa * t + 16.0) / 116.0; }

double labInverseF(double ft) {
  const double cube = ft * ft * ft;
  return cube > kEpsilon ? cube : (116.0 * ft - 16.0) / kKappa;
}

double toneFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double sanitizedDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

double sanitizedRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

// Whether going round the circle from `a`, `b` comes before `c`.
bool inCyclicOrder(double a, double b, double c) { return sanitizedRadians(b - a) < sanitizedRadians(c - a); }

// CAM16 under the conditions sRGB content is usually seen in: a D65 display white, a mid-grey
// background (L* 50), an average surround, and no discounting of the illuminant.
struct ViewingConditions {
  double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nc = 0, fl = 0, z = 0;
  Vec3 rgbD{};
  // Linear sRGB to cone responses that are adapted and scaled for the compression (rgbD and
  // fl / 100 folded in), and back.
  Mat3 scaledFromLinear{};
  Mat3 linearFromScaled{};

  ViewingConditions() {
    const double adaptingLuminance = 200.0 / kPi * yFromTone(50.0) / 100.0;
    const double backgroundTone = 50.0;
    const double surround = 2.0;
    const Vec3 whiteCone = mul(kXyzToCone, kWhite);
    const double f = 0.8 + surround / 10.0;
    c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    nc = f;
    for (int i = 0; i < 3; ++i) rgbD[i] = d * (100.0 / whiteCone[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    n = yFromTone(backgroundTone) / kWhite[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vec3 whiteResponse{};
    for (int i = 0; i < 3; ++i) {
      const double factor = std::pow(fl * rgbD[i] * whiteCone[i] / 100.0, 0.42);
      whiteResponse[i] = 400.0 * factor / (factor + 27.13);
    }
    aw = (2.0 * whiteResponse[0] + whiteResponse[1] + 0.05 * whiteResponse[2]) * nbb;

    const Mat3 coneFromLinear = product(kXyzToCone, kRgbToXyz);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) scaledFromLinear[i][j] = coneFromLinear[i][j] * rgbD[i] * fl / 100.0;
    linearFromScaled = inverse(scaledFromLinear);
  }
};

const ViewingConditions& conditions() {
  static const ViewingConditions vc;
  return vc;
}

// The post-adaptation compression of a scaled cone response, and its inverse.
double compressed(double scaled) {
  const double af = std::pow(std::abs(scaled), 0.42);
  return signum(scaled) * 400.0 * af / (af + 27.13);
}

double expanded(double response) {
  const double magnitude = std::abs(response);
  const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
  return signum(response) * std::pow(base, 1.0 / 0.42);
}

// The CAM16 hue, in radians, of a linear colour.
double hueOf(const Vec3& linear) {
  const Vec3 scaled = mul(conditions().scaledFromLinear, linear);
  const double rA = compressed(scaled[0]);
  const double gA = compressed(scaled[1]);
  const double bA = compressed(scaled[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// The n-th of the twelve edges of the RGB cube met by the plane of luminance `y`, as the point
// where they meet; none (negative components) when this edge does not reach that luminance.
Vec3 nthVertex(double y, int n) {
  const double kR = kLuminance[0];
  const double kG = kLuminance[1];
  const double kB = kLuminance[2];
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  const auto bounded = [](double x) { return 0.0 <= x && x <= 100.0; };
  constexpr Vec3 none = {-1.0, -1.0, -1.0};
  if (n < 4) {
    const double g = coordA;
    const double b = coordB;
    const double r = (y - g * kG - b * kB) / kR;
    return bounded(r) ? Vec3{r, g, b} : none;
  }
  if (n < 8) {
    const double b = coordA;
    const double r = coordB;
    const double g = (y - r * kR - b * kB) / kG;
    return bounded(g) ? Vec3{r, g, b} : none;
  }
  const double r = coordA;
  const double g = coordB;
  const double b = (y - r * kR - g * kG) / kB;
  return bounded(b) ? Vec3{r, g, b} : none;
}

// The two corners of the cube's cross-section at luminance `y` between which `targetHue` lies.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left = {-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0;
  double rightHue = 0.0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// The linear value at which the encoded channel crosses from i to i + 1 (the rounding boundary).
const std::array<double, 255>& criticalPlanes() {
  static const std::array<double, 255> planes = [] {
    std::array<double, 255> p{};
    for (int i = 0; i < 255; ++i) p[i] = linearizedUnit((i + 0.5) / 255.0);
    return p;
  }();
  return planes;
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

// The point on the segment from `source` to `target` whose `axis` coordinate is `coordinate`.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
  return lerpPoint(source, t, target);
}

// The colour of the wanted hue on the border of the cube's cross-section at luminance `y`:
// bisected first between the corners, then, along each channel, between the planes where that
// channel's 8-bit value changes, which is as close as the result can tell apart.
Vec3 bisectToLimit(double y, double targetHue) {
  const std::array<Vec3, 2> segment = bisectToSegment(y, targetHue);
  Vec3 left = segment[0];
  double leftHue = hueOf(left);
  Vec3 right = segment[1];
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane = -1;
    int rPlane = 255;
    if (left[axis] < right[axis]) {
      lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
    } else {
      lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
    }
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
      const double midHue = hueOf(mid);
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton's method on CAM16 lightness J for the colour of this hue and chroma at luminance `y`,
// five steps at most, taking dY/dJ as 2 Y / J. None when that colour lies outside the cube.
std::optional<QRgb> findResultByJ(double hueRadians, double chroma, double y) {
  const ViewingConditions& vc = conditions();
  double j = std::sqrt(y) * 11.0;
  const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int step = 0; step < 5; ++step) {
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 linear = mul(vc.linearFromScaled, Vec3{expanded(rA), expanded(gA), expanded(bA)});
    if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0) return std::nullopt;
    const double fnj = kLuminance[0] * linear[0] + kLuminance[1] * linear[1] + kLuminance[2] * linear[2];
    if (fnj <= 0) return std::nullopt;
    if (step == 4 || std::abs(fnj - y) < 0.002) {
      if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01) return std::nullopt;
      return rgbFromLinear(linear);
    }
    j = j - (fnj - y) * j / (2.0 * fnj);
  }
  return std::nullopt;
}

}  // namespace

double yFromTone(double tone) { return 100.0 * labInverseF((tone + 16.0) / 116.0); }

Hct hctFromRgb(QRgb rgb) {
  const ViewingConditions& vc = conditions();
  const Vec3 linear = {linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
  const Vec3 xyz = mul(kRgbToXyz, linear);
  const Vec3 cone = mul(kXyzToCone, xyz);
  Vec3 response{};
  for (int i = 0; i < 3; ++i) {
    const double adapted = vc.rgbD[i] * cone[i];
    const double af = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
    response[i] = signum(adapted) * 400.0 * af / (af + 27.13);
  }
  const double a = (11.0 * response[0] + -12.0 * response[1] + response[2]) / 11.0;
  const double b = (response[0] + response[1] - 2.0 * response[2]) / 9.0;
  const double u = (20.0 * response[0] + 20.0 * response[1] + 21.0 * response[2]) / 20.0;
  const double p2 = (40.0 * response[0] + 20.0 * response[1] + response[2]) / 20.0;
  const double degrees = std::atan2(b, a) * 180.0 / kPi;
  const double hue = degrees < 0 ? degrees + 360.0 : degrees >= 360.0 ? degrees - 360.0 : degrees;
  const double j = 100.0 * std::pow(p2 * vc.nbb / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
  const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
  return {hue, alpha * std::sqrt(j / 100.0), toneFromY(xyz[1])};
}

QRgb rgbFromHct(double hue, double chroma, double tone) {
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
    const int grey = delinearized(yFromTone(tone));
    return qRgb(grey, grey, grey);
  }
  const double hueRadians = sanitizedDegrees(hue) / 180.0 * kPi;
  const double y = yFromTone(tone);
  if (const std::optional<QRgb> exact = findResultByJ(hueRadians, chroma, y)) return *exact;
  return rgbFromLinear(bisectToLimit(y, hueRadians));
}

}  // namespace tavrel::color
