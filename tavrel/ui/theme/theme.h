#pragma once
// The application's look: a Material 3 colour scheme plus the page background, turned into a
// QPalette for the widget tree, and the controller that applies it to a root widget and animates
// a change between the light and the dark appearance.

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRgb>

#include "tavrel/ui/color/color_scheme.h"

class QVariantAnimation;
class QWidget;

namespace tavrel {

enum class ThemeMode { light, dark };

class Theme {
 public:
  // The toolkit's default theme: the light scheme of the default seed on its own surface.
  Theme();
  Theme(const ColorScheme& scheme, QRgb pageBackground);
  // The scheme of `seed` in the given brightness, on `pageBackground`.
  static Theme fromSeed(QRgb seed, bool dark, QRgb pageBackground);

  // The colour scheme itself (every Material role by name, see ColorScheme). Of a temporary theme
  // (Theme::of(widget).scheme()) it is a copy, so a reference bound to it cannot dangle.
  const ColorScheme& scheme() const& { return _scheme; }
  ColorScheme scheme() && { return _scheme; }
  // True for the dark brightness.
  bool isDark() const { return _scheme.dark; }

  // Named roles the views use.
  QColor pageBackground() const { return QColor::fromRgba(_pageBackground); }
  QColor hint() const { return QColor::fromRgba(_scheme.onSurfaceVariant); }
  QColor separator() const { return QColor::fromRgba(_scheme.outlineVariant); }
  QColor card() const { return QColor::fromRgba(_scheme.surfaceContainerLow); }
  QColor surface() const { return QColor::fromRgba(_scheme.surface); }
  QColor onSurface() const { return QColor::fromRgba(_scheme.onSurface); }
  QColor primary() const { return QColor::fromRgba(_scheme.primary); }
  QColor onPrimary() const { return QColor::fromRgba(_scheme.onPrimary); }
  QColor outline() const { return QColor::fromRgba(_scheme.outline); }
  QColor error() const { return QColor::fromRgba(_scheme.error); }

  // The palette for a widget tree: Window is the page background, (Window)Text on-surface,
  // Base the surface, AlternateBase the card colour (surface container low), Button/ButtonText
  // primary/on-primary, Highlight primary, PlaceholderText the hint colour; the disabled group
  // dims texts to 38 %.
  QPalette palette() const;

  // The theme in effect for `widget`: the target theme of the nearest ThemeController among
  // the widget and its ancestors, or the default theme when there is none.
  static Theme of(const QWidget* widget);

  bool operator==(const Theme& other) const;

 private:
  ColorScheme _scheme;
  QRgb _pageBackground;
};

// Every colour role of `from` moved by `t` (0..1) toward `to`, channel by channel, in every group.
QPalette lerpPalette(const QPalette& from, const QPalette& to, double t);

// Holds the light and the dark theme and the mode, and keeps the root widget's palette on the
// active one; a change of the active theme runs over duration() ms, interpolating every colour.
class ThemeController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultDurationMs = 200;

  // Attaches to `root` (also the parent); descendants find it through Theme::of / of().
  explicit ThemeController(QWidget* root);
  ~ThemeController() override;

  // The controller attached to `widget` or its nearest ancestor; null when none.
  static ThemeController* of(const QWidget* widget);

  // Sets both themes and the mode. The first call applies at once; later changes animate.
  void setThemes(const Theme& light, const Theme& dark, ThemeMode mode);
  void setMode(ThemeMode mode);

  ThemeMode mode() const { return _mode; }
  const Theme& light() const { return _light; }
  const Theme& dark() const { return _dark; }
  // The active (target) theme; during an animation the palette is still on its way to it.
  const Theme& theme() const { return _mode == ThemeMode::dark ? _dark : _light; }
  // The palette the root shows right now.
  QPalette currentPalette() const { return _current; }

  int duration() const { return _durationMs; }
  void setDuration(int ms);
  // The running change (tests drive it to its end through setCurrentTime).
  QVariantAnimation* animation() const { return _animation; }

 Q_SIGNALS:
  // The active theme changed (mode or themes); custom-painted controls re-read it.
  void themeChanged();
  // The palette on the root moved (every animation step and at the end).
  void paletteChanged();

 private:
  void apply(const QPalette& palette);
  void retarget();

  QPointer<QWidget> _root;
  Theme _light;
  Theme _dark;
  ThemeMode _mode = ThemeMode::light;
  bool _configured = false;
  int _durationMs = kDefaultDurationMs;
  QPalette _from;
  QPalette _to;
  QPalette _current;
  QVariantAnimation* _animation;
};

}  // namespace tavrel
