/*
 * Lays out the welcome page as an app bar with a refresh action above a scrolling body. The body's
 * content column is centred and at most kContentMaxWidth wide. The column holds a wrapping row of
 * language buttons, a spacer, the mark and the two texts, another spacer and the start button.
 * Every button only calls its callback, and an empty callback is skipped. applyBodySize switches
 * between a compact and a filling layout. The constructor calls it with an estimated body size,
 * and every resize calls it with the body's actual size.
 */
#include "app/main/welcome_screen.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/main/mark.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/line_height_label.h"
#include "tavrel/ui/controls/wrap_row.h"

namespace orvessa {

namespace {

constexpr int kOuterSide = 24;
constexpr int kOuterTop = 16;
constexpr int kOuterBottom = 24;
constexpr int kInnerVertical = 12;
constexpr int kCompactGap = 36;

// The order here is the order of the buttons. The button whose code equals the current language is
// drawn as selected.
const char* const kLanguages[] = {"en", "ar", "he"};

// The label is the code in upper case. The selected language is filled with the light tint. The
// others are transparent, with a white label and a translucent white border.
tavrel::OutlinedButton* languageButton(const QString& code, bool current, QWidget* parent) {
  auto* button = new tavrel::OutlinedButton(code.toUpper(), parent);
  button->setObjectName(QStringLiteral("lang-") + code);
  tavrel::ButtonLook look;
  look.labelWeight = QFont::Bold;
  look.borderWidth = 1;
  if (current) {
    look.fill = QColor::fromRgba(brand::kLightTint);
    look.label = QColor::fromRgba(brand::kBrand);
    look.border = QColor::fromRgba(brand::kLightTint);
  } else {
    look.fill = QColor(Qt::transparent);
    look.label = QColor(Qt::white);
    look.border = brand::whiteAt(0.54);
  }
  button->setLook(look);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

WelcomeScreen::WelcomeScreen(I18n i18n, OnLang onLang, OnAction onStart, OnAction onRefresh, QWidget* parent)
    : QWidget(parent),
      _i18n(std::move(i18n)),
      _onLang(std::move(onLang)),
      _onStart(std::move(onStart)),
      _onRefresh(std::move(onRefresh)) {
  setObjectName(QStringLiteral("welcomeScreen"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new tavrel::AppBar(this);
  auto* refresh = new tavrel::IconButton(tavrel::refreshIcon(), _i18n.t(QStringLiteral("refresh")), bar);
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setColor(QColor(Qt::white));
  connect(refresh, &QAbstractButton::clicked, this, [this] {
    if (_onRefresh) _onRefresh();
  });
  bar->addAction(refresh);
  page->addWidget(bar);

  _body = new QWidget(this);
  _body->setObjectName(QStringLiteral("welcomeBody"));
  page->addWidget(_body, 1);
  auto* bodyLayout = new QVBoxLayout(_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);

  _scroll = new QScrollArea(_body);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  bodyLayout->addWidget(_scroll);

  // The scrolled widget has no parent until setWidget hands it to the scroll area.
  auto* scrolled = new QWidget();
  scrolled->setAutoFillBackground(false);
  _outer = new QVBoxLayout(scrolled);
  // The outer layout holds two entries, index 0 this centring row and index 1 the stretch added
  // next. applyBodySize gives the stretch factor to one of them.
  auto* centring = new QHBoxLayout();
  _outer->addLayout(centring, 1);
  // Compact, the room the content does not need stays below it.
  _outer->addStretch(0);
  _content = new QWidget(scrolled);
  _content->setObjectName(QStringLiteral("welcomeContent"));
  // The centring row's stretch lets the content grow up to 440 wide, and the row centres it there.
  _content->setMaximumWidth(kContentMaxWidth);
  centring->addWidget(_content, 1);

  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* languages = new QWidget(_content);
  languages->setObjectName(QStringLiteral("languageRow"));
  auto* row = new tavrel::WrapRow(languages, 8, 8);
  for (const char* code : kLanguages) {
    const QString value = QString::fromLatin1(code);
    auto* button = languageButton(value, value == _i18n.lang, languages);
    // The code is captured by value, so each button reports its own language.
    connect(button, &QAbstractButton::clicked, this, [this, value] {
      if (_onLang) _onLang(value);
    });
    row->addWidget(button);
  }
  column->addWidget(languages);

  // Both spacers start as expanding with no height. applyBodySize sets their real size and policy.
  _gapAbove = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  column->addSpacerItem(_gapAbove);
  column->addWidget(new Mark(QString(), _content), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  auto* title = darkPageHeading(_i18n.t(QStringLiteral("welcomeTitle")), 32, QFont::Bold, 1.2, _content);
  title->setObjectName(QStringLiteral("welcomeTitle"));
  column->addWidget(title);
  column->addSpacing(10);
  auto* lead = darkPageText(_i18n.t(QStringLiteral("welcomeLead")), 16, QFont::Normal, 0.7, _content);
  lead->setObjectName(QStringLiteral("welcomeLead"));
  column->addWidget(lead);
  _gapBelow = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  column->addSpacerItem(_gapBelow);

  auto* start = new tavrel::FilledButton(_i18n.t(QStringLiteral("welcomeStart")), _content);
  start->setObjectName(QStringLiteral("start"));
  tavrel::ButtonLook look;
  look.fill = QColor::fromRgba(brand::kLightTint);
  look.label = QColor::fromRgba(brand::kBrand);
  look.verticalPadding = 16;
  start->setLook(look);
  start->setCursor(Qt::PointingHandCursor);
  // Expanding horizontally, the button spans the content's width.
  start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(start, &QAbstractButton::clicked, this, [this] {
    if (_onStart) _onStart();
  });
  column->addWidget(start);

  _scroll->setWidget(scrolled);
  // The dark page shows through (setWidget turns the background filling on).
  scrolled->setAutoFillBackground(false);
  // The body has not been laid out yet, so its size is taken as the widget's less the app bar's
  // height. For a 400 by 600 widget that is 400 wide and 600 less the bar's height high.
  applyBodySize(QSize(width(), height() - tavrel::AppBar::kHeight));
}

void WelcomeScreen::paintEvent(QPaintEvent*) { paintDarkPage(this); }

void WelcomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyBodySize(_body->size());
}

void WelcomeScreen::applyBodySize(QSize body) {
  // A 400 by 500 body is compact (500 < 560) with an inset of 8 (400 < 700). An 800 by 900 body is
  // not compact and gets 12.
  _compact = body.height() < kCompactBelow;
  _innerSide = body.width() >= kWideInsetFrom ? 12 : 8;
  // With an inset of 12 the margins are 36 at each side, 28 at the top and 36 at the bottom.
  _outer->setContentsMargins(kOuterSide + _innerSide, kOuterTop + kInnerVertical, kOuterSide + _innerSide,
                             kOuterBottom + kInnerVertical);
  // Compact: fixed gaps, the content only as high as it needs, the body scrolls. Otherwise the
  // content fills the body and the two gaps share the spare height.
  const QSizePolicy::Policy policy = _compact ? QSizePolicy::Fixed : QSizePolicy::Expanding;
  const int gap = _compact ? kCompactGap : 0;
  _gapAbove->changeSize(0, gap, QSizePolicy::Minimum, policy);
  _gapBelow->changeSize(0, gap, QSizePolicy::Minimum, policy);
  // Compact, the centring row gets no stretch and the trailing stretch takes the spare height.
  // Otherwise the row takes it all, and the expanding spacers share it.
  _outer->setStretch(0, _compact ? 0 : 1);
  _outer->setStretch(1, _compact ? 1 : 0);
  // Only the compact layout can show a vertical scroll bar.
  _scroll->setVerticalScrollBarPolicy(_compact ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Changing a spacer's size does not redo the layout by itself, so the layout is invalidated
  // here.
  _outer->invalidate();
}

}  // namespace orvessa
