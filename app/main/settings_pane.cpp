/*
 * Builds the Settings page from the stored configuration: the constructor and configure both
 * replace that configuration and call rebuild, which clears the page list and adds every widget
 * again. The content is a title and lead text, a row of language chips, a row of appearance chips,
 * the about text, an administrator button when the account is an administrator, a back-to-Home
 * button when requested, and sign-out. Each click forwards to a callback copied out of the
 * configuration. The chip and button lookups find widgets by the object names that rebuild sets,
 * so they return null for anything rebuild did not create.
 */
#include "app/main/settings_pane.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/layout.h"
#include "app/main/async.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/choice_chip.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/wrap_row.h"

namespace orvessa {
namespace {

// Passed as both spacing arguments of the wrap row, so chips are spaced the same way in each
// direction.
constexpr int kChipGap = 8;
constexpr int kHeadingGap = 10;
constexpr int kButtonGap = 24;
constexpr int kBackHomeGap = 8;

// Each code becomes one chip: its caption is the code in upper case ("he" shows "HE") and its
// object name is "chip-he", which chip() searches for.
const char* const kLanguages[] = {"en", "ar", "he"};

// The wrap row is created on the returned widget, and callers add their chips through that
// widget's layout().
QWidget* chipRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* wrap = new tavrel::WrapRow(row, kChipGap, kChipGap);
  wrap->setRunAlignment(Qt::AlignLeading);
  return row;
}

// Expanding across and fixed in height, so a button spans the column width without growing taller.
void fullWidth(QWidget* button) { button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

}  // namespace

SettingsPane::SettingsPane(Config config, QWidget* parent) : ListPage(QStringLiteral("settingsPane"), parent) {
  // _config is optional only so that it can be replaced in place; from here on config() and
  // rebuild can always dereference it.
  _config.emplace(std::move(config));
  rebuild();
}

void SettingsPane::configure(Config config) {
  _config.emplace(std::move(config));
  rebuild();
}

// findChild searches recursively by default, so chips nested inside the chip rows are found by
// name.
tavrel::ChoiceChip* SettingsPane::chip(const QString& name) const {
  return _list->findChild<tavrel::ChoiceChip*>(QStringLiteral("chip-") + name);
}

// Null when rebuild did not create the button; for example, "openAdmin" exists only when isAdmin
// was set.
QAbstractButton* SettingsPane::shownButton(const QString& name) const {
  return _list->findChild<QAbstractButton*>(name);
}

QAbstractButton* SettingsPane::adminButton() const { return shownButton(QStringLiteral("openAdmin")); }
QAbstractButton* SettingsPane::backHomeButton() const { return shownButton(QStringLiteral("backHome")); }
QAbstractButton* SettingsPane::signOutButton() const { return shownButton(QStringLiteral("signOut")); }

void SettingsPane::rebuild() {
  const Config& c = *_config;
  const I18n& i18n = c.i18n;
  // Every rebuild starts from an empty list, so repeated configure calls never stack content.
  _list->clear();
  QWidget* column = _list->columnWidget();

  auto* title = pageText(i18n.t(QStringLiteral("settings")), kPageTitlePixels, QFont::Bold, column);
  title->setObjectName(QStringLiteral("settingsTitle"));
  _list->addWidget(title);
  _list->addSpacing(8);
  auto* lead = hintText(i18n.t(QStringLiteral("settingsLead")), 0, column);
  lead->setObjectName(QStringLiteral("settingsLead"));
  _list->addWidget(lead);
  _list->addSpacing(_measures.sectionGap);

  // Every tap reaches the callback, also on the chip already selected. Nothing is touched after
  // the call: the root may replace this page in answer.
  _list->addWidget(pageText(i18n.t(QStringLiteral("language")), 0, QFont::Bold, column));
  _list->addSpacing(kHeadingGap);
  QWidget* languages = chipRow(column);
  languages->setObjectName(QStringLiteral("languageChips"));
  for (const char* code : kLanguages) {
    const QString value = QString::fromLatin1(code);
    // Selection is an exact string comparison with the configured language, so only an exact "en",
    // "ar" or "he" marks a chip as selected.
    auto* chip = new tavrel::ChoiceChip(value.toUpper(), c.lang == value, languages);
    chip->setObjectName(QStringLiteral("chip-") + value);
    // The lambda captures the callback and value by copy rather than reading _config when clicked,
    // because the callback may call configure and replace that configuration while it runs.
    connect(chip, &QAbstractButton::clicked, this, [onLang = c.onLang, value] {
      if (onLang) onLang(value);
    });
    languages->layout()->addWidget(chip);
  }
  _list->addWidget(languages);
  _list->addSpacing(_measures.sectionGap);

  _list->addWidget(pageText(i18n.t(QStringLiteral("appearance")), 0, QFont::Bold, column));
  _list->addSpacing(kHeadingGap);
  QWidget* appearances = chipRow(column);
  appearances->setObjectName(QStringLiteral("appearanceChips"));
  // Each name is both the translation key for the caption and the object-name suffix, so "dark"
  // produces the chip "chip-dark".
  for (const auto& [name, mode] : {std::pair{QStringLiteral("light"), tavrel::ThemeMode::light},
                                   std::pair{QStringLiteral("dark"), tavrel::ThemeMode::dark}}) {
    auto* chip = new tavrel::ChoiceChip(i18n.t(name), c.themeMode == mode, appearances);
    chip->setObjectName(QStringLiteral("chip-") + name);
    connect(chip, &QAbstractButton::clicked, this, [onTheme = c.onTheme, chosen = mode] {
      if (onTheme) onTheme(chosen);
    });
    appearances->layout()->addWidget(chip);
  }
  _list->addWidget(appearances);
  _list->addSpacing(_measures.sectionGap);

  _list->addWidget(pageText(i18n.t(QStringLiteral("aboutApp")), 0, QFont::Bold, column));
  _list->addSpacing(8);
  auto* about = pageText(i18n.t(QStringLiteral("aboutBody")), 0, QFont::Normal, column);
  about->setObjectName(QStringLiteral("aboutBody"));
  _list->addWidget(about);

  // The administrator button exists only for an administrator's configuration, so adminButton()
  // returns null otherwise.
  if (c.isAdmin) {
    _list->addSpacing(kButtonGap);
    auto* admin = brandButton(i18n.t(QStringLiteral("admin")), column);
    admin->setObjectName(QStringLiteral("openAdmin"));
    fullWidth(admin);
    connect(admin, &QAbstractButton::clicked, this, [onOpenAdmin = c.onOpenAdmin] {
      if (onOpenAdmin) onOpenAdmin();
    });
    _list->addWidget(admin);
  }
  // This gap is added whether or not the admin button was added, so the closing buttons always
  // stand apart from the text above them.
  _list->addSpacing(kButtonGap);
  if (c.showBackHome) {
    auto* back = new tavrel::FilledButton(i18n.t(QStringLiteral("backHome")), column);
    back->setObjectName(QStringLiteral("backHome"));
    back->setCursor(Qt::PointingHandCursor);
    fullWidth(back);
    connect(back, &QAbstractButton::clicked, this, [onBackHome = c.onBackHome] {
      if (onBackHome) onBackHome();
    });
    _list->addWidget(back);
    // The small gap follows only the back button; without that button, sign-out directly follows
    // the larger gap.
    _list->addSpacing(kBackHomeGap);
  }
  auto* signOut = new tavrel::OutlinedButton(i18n.t(QStringLiteral("signOut")), column);
  signOut->setObjectName(QStringLiteral("signOut"));
  signOut->setCursor(Qt::PointingHandCursor);
  fullWidth(signOut);
  // No confirmation and no waiting: the gate follows the sign-in state, and a failed sign-out
  // leaves that state, and so this page, as it was.
  connect(signOut, &QAbstractButton::clicked, this, [] { detach(tavrel::CloudAuth::instance().signOut()); });
  _list->addWidget(signOut);
}

}  // namespace orvessa
