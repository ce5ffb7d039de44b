#include "tavrel/ui/color/color_scheme.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "tavrel/ui/color/hct.h"
#include "tavrel/ui/color/tonal_palette.h"

namespace tavrel {
namespace {

using color::TonalPalette;

enum class Palette { Primary, Secondary, Tertiary, Error, Neutral, NeutralVariant };

struct Role {
  QLatin1StringView name;
  QRgb ColorScheme::*member;
  Palette palette;
  double lightTone;
  double darkTone;
};

// Each role's tone in its palette. At standard contrast these tones already give every foreground
// the contrast it needs against its background whatever the seed (contrast depends on tone alone),
// so no role needs moving.
constexpr Role kRoles[] = {
    {QLatin1StringView("primary"), &ColorScheme::primary, Palette::Primary, 40, 80},
    {QLatin1StringView("onPrimary"), &ColorScheme::onPrimary, Palette::Primary, 100, 20},
    {QLatin1StringView("primaryContainer"), &ColorScheme::primaryContainer, Palette::Primary, 90, 30},
    {QLatin1StringView("onPrimaryContainer"), &ColorScheme::onPrimaryContainer, Palette::Primary, 30, 90},
    {QLatin1StringView("secondary"), &ColorScheme::secondary, Palette::Secondary, 40, 80},
    {QLatin1StringView("onSecondary"), &ColorScheme::onSecondary, Palette::Secondary, 100, 20},
    {QLatin1StringView("secondaryContainer"), &ColorScheme::secondaryContainer, Palette::Secondary, 90, 30},
    {QLatin1StringView("onSecondaryContainer"), &ColorScheme::onSecondaryContainer, Palette::Secondary, 30, 90},
    {QLatin1StringView("tertiary"), &ColorScheme::tertiary, Palette::Tertiary, 40, 80},
    {QLatin1StringView("onTertiary"), &ColorScheme::onTertiary, Palette::Tertiary, 100, 20},
    {QLatin1StringView("tertiaryContainer"), &ColorScheme::tertiaryContainer, Palette::Tertiary, 90, 30},
    {QLatin1StringView("onTertiaryContainer"), &ColorScheme::onTertiaryContainer, Palette::Tertiary, 30, 90},
    {QLatin1StringView("error"), &ColorScheme::error, Palette::Error, 40, 80},
    {QLatin1StringView("onError"), &ColorScheme::onError, Palette::Error, 100, 20},
    {QLatin1StringView("errorContainer"), &ColorScheme::errorContainer, Palette::Error, 90, 30},
    {QLatin1StringView("onErrorContainer"), &ColorScheme::onErrorContainer, Palette::Error, 30, 90},
    {QLatin1StringView("surface"), &ColorScheme::surface, Palette::Neutral, 98, 6},
    {QLatin1StringView("onSurface"), &ColorScheme::onSurface, Palette::Neutral, 10, 90},
    {QLatin1StringView("surfaceVariant"), &ColorScheme::surfaceVariant, Palette::NeutralVariant, 90, 30},
    {QLatin1StringView("onSurfaceVariant"), &ColorScheme::onSurfaceVariant, Palette::NeutralVariant, 30, 80},
    {QLatin1StringView("surfaceDim"), &ColorScheme::surfaceDim, Palette::Neutral, 87, 6},
    {QLatin1StringView("surfaceBright"), &ColorScheme::surfaceBright, Palette::Neutral, 98, 24},
    {QLatin1StringView("surfaceContainerLowest"), &ColorScheme::surfaceContainerLowest, Palette::Neutral, 100, 4},
    {QLatin1StringView("surfaceContainerLow"), &ColorScheme::surfaceContainerLow, Palette::Neutral, 96, 10},
    {QLatin1StringView("surfaceContainer"), &ColorScheme::surfaceContainer, Palette::Neutral, 94, 12},
    {QLatin1StringView("surfaceContainerHigh"), &ColorScheme::surfaceContainerHigh, Palette::Neutral, 92, 17},
    {QLatin1StringView("surfaceContainerHighest"), &ColorScheme::surfaceContainerHighest, Palette::Neutral, 90, 22},
    {QLatin1StringView("outline"), &ColorScheme::outline, Palette::NeutralVariant, 50, 60},
    {QLatin1StringView("outlineVariant"), &ColorScheme::outlineVariant, Palette::NeutralVariant, 80, 30},
    {QLatin1StringView("inverseSurface"), &ColorScheme::inverseSurface, Palette::Neutral, 20, 90},
    {QLatin1StringView("inverseOnSurface"), &ColorScheme::inverseOnSurface, Palette::Neutral, 95, 20},
    {QLatin1StringView("inversePrimary"), &ColorScheme::inversePrimary, Palette::Primary, 80, 40},
    {QLatin1StringView("shadow"), &ColorScheme::shadow, Palette::Neutral, 0, 0},
    {QLatin1StringView("scrim"), &ColorScheme::scrim, Palette::Neutral, 0, 0},
    {QLatin1StringView("surfaceTint"), &ColorScheme::surfaceTint, Palette::Primary, 40, 80},
};

ColorScheme computeScheme(QRgb seed, bool dark) {
  // Tonal spot keeps the seed's hue and tames its chroma: a calm primary, a quieter secondary, a
  // tertiary a sixth of the way round the hue circle, and near-grey neutrals tinted by the hue.
  const double hue = color::hctFromRgb(seed).hue;
  const TonalPalette palettes[] = {
      {hue, 36.0},                           // primary
      {hue, 16.0},                           // secondary
      {std::fmod(hue + 60.0, 360.0), 24.0},  // tertiary
      {25.0, 84.0},                          // error
      {hue, 6.0},                            // neutral
      {hue, 8.0},                            // neutral variant
  };
  ColorScheme scheme{};
  scheme.dark = dark;
  for (const Role& role : kRoles) {
    const TonalPalette& palette = palettes[static_cast<int>(role.palette)];
    scheme.*role.member = palette.tone(dark ? role.darkTone : role.lightTone);
  }
  return scheme;
}

// A view asks for its seed's two schemes on every rebuild; each costs a few hundred colour
// solutions. An app has one seed or a few, so the last few seeds are kept.
constexpr std::size_t kCachedSeeds = 8;

struct SeedSchemes {
  QRgb seed;
  ColorScheme light;
  ColorScheme dark;
};

}  // namespace

ColorScheme ColorScheme::fromSeed(QRgb seed, bool dark) {
  static std::mutex mutex;
  static std::deque<SeedSchemes> cache;
  const QRgb opaque = seed | 0xFF000000u;
  const std::lock_guard lock(mutex);
  auto found = std::find_if(cache.begin(), cache.end(), [opaque](const SeedSchemes& s) { return s.seed == opaque; });
  if (found == cache.end()) {
    if (cache.size() == kCachedSeeds) cache.pop_front();
    cache.push_back({opaque, computeScheme(opaque, false), computeScheme(opaque, true)});
    found = std::prev(cache.end());
  }
  return dark ? found->dark : found->light;
}

std::optional<QRgb> ColorScheme::role(QStringView name) const {
  for (const Role& role : kRoles) {
    if (name == role.name) return this->*role.member;
  }
  return std::nullopt;
}

}  // namespace tavrel
