#pragma once
// A Material 3 colour scheme computed from one seed colour (the tonal-spot variant, standard
// contrast), in a light and a dark brightness.

#include <QRgb>
#include <QStringView>
#include <optional>

namespace tavrel {

struct ColorScheme {
  QRgb primary, onPrimary, primaryContainer, onPrimaryContainer;
  QRgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QRgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QRgb error, onError, errorContainer, onErrorContainer;
  QRgb surface, onSurface, surfaceVariant, onSurfaceVariant;
  QRgb surfaceDim, surfaceBright;
  QRgb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QRgb outline, outlineVariant;
  QRgb inverseSurface, inverseOnSurface, inversePrimary;
  QRgb shadow, scrim, surfaceTint;
  bool dark = false;

  // The tonal-spot scheme of `seed` (its alpha is ignored); every colour is opaque.
  static ColorScheme fromSeed(QRgb seed, bool dark);

  // A role by its name ("primary", "surfaceContainerLow", ...); none for an unknown name.
  std::optional<QRgb> role(QStringView name) const;
};

}  // namespace tavrel
