/*
 * Derives a QPalette from a colour scheme and keeps a root widget's palette on the active light or
 * dark theme. The controller stores a pointer to itself as a dynamic property of the root, and
 * of() finds it by walking up parent widgets. setThemes must come first, because it applies the
 * first palette at once. Later changes of themes or mode go through retarget(), which animates
 * from the palette on screen (_current) to the target, applying lerpPalette at each step.
 */
#include "tavrel/ui/theme/theme.h"

#include <QToolTip>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

namespace tavrel {
namespace {

// The seed of the toolkit's default theme, used where no controller is attached.
constexpr QRgb kDefaultSeed = 0xFF6750A4;

// The dynamic property of the root widget that holds its controller.
constexpr char kControllerProperty[] = "_tavrel_theme_controller";

// Keeps the colour's RGB and replaces its alpha; for example, on-surface at 0.38 for disabled
// text.
QColor withAlpha(QRgb rgb, double opacity) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// Rounds each channel, so halfway from 0 to 255 gives lround(127.5) = 128.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// The roles that lerpPalette interpolates and that palette() copies into the disabled group. Roles
// not listed here keep the target palette's values during an animation.
constexpr QPalette::ColorRole kRoles[] = {
    QPalette::WindowText,    QPalette::Button,
    QPalette::Light,         QPalette::Midlight,
    QPalette::Dark,          QPalette::Mid,
    QPalette::Text,          QPalette::BrightText,
    QPalette::ButtonText,    QPalette::Base,
    QPalette::Window,        QPalette::Shadow,
    QPalette::Highlight,     QPalette::HighlightedText,
    QPalette::Link,          QPalette::LinkVisited,
    QPalette::AlternateBase, QPalette::ToolTipBase,
    QPalette::ToolTipText,   QPalette::PlaceholderText,
};

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

}  // namespace

Theme::Theme() {
  // Asked for by every widget outside a themed tree: computed once.
  static const ColorScheme scheme = ColorScheme::fromSeed(kDefaultSeed, false);
  _scheme = scheme;
  _pageBackground = scheme.surface;
}

Theme::Theme(const ColorScheme& scheme, QRgb pageBackground) : _scheme(scheme), _pageBackground(pageBackground) {}

Theme Theme::fromSeed(QRgb seed, bool dark, QRgb pageBackground) {
  return Theme(ColorScheme::fromSeed(seed, dark), pageBackground);
}

// Active and Inactive get the same colours, so a window that loses focus keeps its look.
QPalette Theme::palette() const {
  const ColorScheme& s = _scheme;
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, QColor::fromRgba(_pageBackground));
    p.setColor(group, QPalette::WindowText, QColor::fromRgba(s.onSurface));
    p.setColor(group, QPalette::Base, QColor::fromRgba(s.surface));
    p.setColor(group, QPalette::AlternateBase, QColor::fromRgba(s.surfaceContainerLow));
    p.setColor(group, QPalette::Text, QColor::fromRgba(s.onSurface));
    p.setColor(group, QPalette::PlaceholderText, QColor::fromRgba(s.onSurfaceVariant));
    p.setColor(group, QPalette::Button, QColor::fromRgba(s.primary));
    p.setColor(group, QPalette::ButtonText, QColor::fromRgba(s.onPrimary));
    p.setColor(group, QPalette::BrightText, QColor::fromRgba(s.error));
    p.setColor(group, QPalette::Light, QColor::fromRgba(s.surfaceBright));
    p.setColor(group, QPalette::Midlight, QColor::fromRgba(s.surfaceContainerHigh));
    p.setColor(group, QPalette::Mid, QColor::fromRgba(s.outline));
    p.setColor(group, QPalette::Dark, QColor::fromRgba(s.outlineVariant));
    p.setColor(group, QPalette::Shadow, QColor::fromRgba(s.shadow));
    p.setColor(group, QPalette::Highlight, QColor::fromRgba(s.primary));
    p.setColor(group, QPalette::HighlightedText, QColor::fromRgba(s.onPrimary));
    p.setColor(group, QPalette::Link, QColor::fromRgba(s.primary));
    p.setColor(group, QPalette::LinkVisited, QColor::fromRgba(s.tertiary));
    p.setColor(group, QPalette::ToolTipBase, QColor::fromRgba(s.inverseSurface));
    p.setColor(group, QPalette::ToolTipText, QColor::fromRgba(s.inverseOnSurface));
  }
  // Disabled starts as a copy of Active. This must run before the overrides below, which it would
  // otherwise erase.
  for (QPalette::ColorRole role : kRoles) {
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  }
  // Material's disabled content: on-surface at 38 %, containers at 12 %.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                   QPalette::HighlightedText, QPalette::PlaceholderText}) {
    p.setColor(QPalette::Disabled, role, withAlpha(s.onSurface, 0.38));
  }
  p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(s.onSurface, 0.12));
  p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
  return p;
}

// Compares the derived palettes rather than whole schemes, so scheme roles that palette() does not
// use play no part in equality.
bool Theme::operator==(const Theme& other) const {
  return _pageBackground == other._pageBackground && palette() == other.palette() && _scheme.dark == other._scheme.dark;
}

// Gives the controller's target theme, not the palette shown mid-animation; currentPalette() has
// that.
Theme Theme::of(const QWidget* widget) {
  if (const ThemeController* controller = ThemeController::of(widget)) return controller->theme();
  return Theme();
}

// Starts from `to`, so anything outside kRoles is already at the target. With t = 0.25, each
// listed channel moves a quarter of the way.
QPalette lerpPalette(const QPalette& from, const QPalette& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  QPalette p = to;
  for (QPalette::ColorGroup group : kGroups) {
    for (QPalette::ColorRole role : kRoles) {
      p.setColor(group, role, lerpColor(from.color(group, role), to.color(group, role), t));
    }
  }
  return p;
}

// As a child of the root, the controller is deleted with it. The animation runs its value from 0
// to 1 linearly, and each step applies the mix of _from and _to. finished applies _to itself, so
// the end lands exactly on the target.
ThemeController::ThemeController(QWidget* root) : QObject(root), _root(root), _animation(new QVariantAnimation(this)) {
  root->setProperty(kControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(_durationMs);
  _animation->setEasingCurve(QEasingCurve::Linear);
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { apply(lerpPalette(_from, _to, value.toDouble())); });
  connect(_animation, &QVariantAnimation::finished, this, [this] { apply(_to); });
}

// Clears the property only while the root still exists, so of() cannot reach this deleted
// controller through it.
ThemeController::~ThemeController() {
  if (_root) _root->setProperty(kControllerProperty, QVariant());
}

ThemeController* ThemeController::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kControllerProperty);
    if (v.isValid()) {
      if (auto* controller = qobject_cast<ThemeController*>(v.value<QObject*>())) return controller;
    }
  }
  return nullptr;
}

void ThemeController::setThemes(const Theme& light, const Theme& dark, ThemeMode mode) {
  // Themes and mode are stored even when unchanged; only a change, or the first call, applies
  // anything.
  const bool changed = !_configured || !(light == _light) || !(dark == _dark) || mode != _mode;
  _light = light;
  _dark = dark;
  _mode = mode;
  if (!changed) return;
  // On the first call there is no palette on screen to animate from, so the target is applied at
  // once without an animation.
  if (!_configured) {
    _configured = true;
    _animation->stop();
    _to = theme().palette();
    apply(_to);
    Q_EMIT themeChanged();
    return;
  }
  retarget();
}

// Before the first setThemes nothing is applied, and that call's own mode argument then replaces
// this one.
void ThemeController::setMode(ThemeMode mode) {
  if (mode == _mode) return;
  _mode = mode;
  if (_configured) retarget();
}

// retarget() reads this too: at 0 or less, a change applies at once instead of animating.
void ThemeController::setDuration(int ms) {
  _durationMs = ms;
  _animation->setDuration(ms);
}

void ThemeController::retarget() {
  // A change during a running animation starts from the colours on screen, so nothing jumps.
  _animation->stop();
  _from = _current;
  _to = theme().palette();
  Q_EMIT themeChanged();
  if (_durationMs <= 0) {
    apply(_to);
    return;
  }
  _animation->start();
}

// _current is set first, so currentPalette() already reports the new colours while the root and
// its children receive them. The tooltip palette below is application-wide, so the most recent
// apply of any controller decides it.
void ThemeController::apply(const QPalette& palette) {
  _current = palette;
  if (_root) _root->setPalette(palette);
  // Tooltips are windows of their own and take the application-wide tooltip palette.
  QToolTip::setPalette(palette);
  Q_EMIT paletteChanged();
}

}  // namespace tavrel
