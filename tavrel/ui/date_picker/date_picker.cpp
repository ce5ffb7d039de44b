#include "tavrel/ui/date_picker/date_picker.h"

#include <qcorosignal.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QTextCharFormat>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>

#include "tavrel/services/date/date_format.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/theme/theme.h"

namespace tavrel {
namespace {

constexpr qreal kCardRadius = 28;
constexpr int kCardWidth = 360;
constexpr int kCardMargin = 24;
constexpr QRgb kScrim = 0x8A000000;  // black at 54 %

// Resumes the awaiting picker. It lives in the picker's coroutine frame, so nobody else can
// delete it while it is awaited; the layer reaches it only through a queued connection.
class PickerResult : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void done(QDate date);
};

// The card: paints its own rounded background from its palette's Window colour.
class Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  }
};

QTranslator* translatorFor(const QLocale& locale) {
  static QHash<QString, std::shared_ptr<QTranslator>> translators;
  const QString key = locale.name();
  if (auto it = translators.constFind(key); it != translators.cend()) return it->get();
  auto translator = std::make_shared<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    translator.reset();
  }
  translators.insert(key, translator);
  return translator.get();
}

}  // namespace

QString toolkitButtonText(const QLocale& locale, const char* source) {
  if (QTranslator* translator = translatorFor(locale)) {
    const QString text = translator->translate("QPlatformTheme", source);
    if (!text.isEmpty()) return text;
  }
  return QString::fromUtf8(source);
}

DatePickerOverlay::DatePickerOverlay(QWidget* window, QDate initial, QDate first, QDate last, QLocale locale)
    : QWidget(window),
      _first(first),
      _last(last < first ? first : last),
      _locale(locale),
      _card(new Card(this)),
      _headline(new QLabel(_card)),
      _calendar(new QCalendarWidget(_card)) {
  // A starting date outside the range opens on the nearest end of it.
  _initial = initial.isValid() ? std::clamp(initial, _first, _last) : _first;
  setLocale(locale);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);

  const Theme theme = Theme::of(window);
  QPalette cardPalette = theme.palette();
  const ColorScheme& s = theme.scheme();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    cardPalette.setColor(group, QPalette::Window, QColor::fromRgba(s.surfaceContainerHigh));
    cardPalette.setColor(group, QPalette::Base, QColor::fromRgba(s.surfaceContainerHigh));
    cardPalette.setColor(group, QPalette::AlternateBase, QColor::fromRgba(s.surfaceContainerHigh));
  }
  _card->setPalette(cardPalette);

  QFont headlineFont = _headline->font();
  headlineFont.setPixelSize(32);
  _headline->setFont(headlineFont);
  _headline->setForegroundRole(QPalette::WindowText);

  _calendar->setLocale(locale);
  _calendar->setFirstDayOfWeek(locale.firstDayOfWeek());
  _calendar->setDateRange(_first, _last);
  _calendar->setSelectedDate(_initial);
  _calendar->setCurrentPage(_initial.year(), _initial.month());
  _calendar->setGridVisible(false);
  _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  _calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  // Every day of the week in the same colour: the card marks no weekend.
  QTextCharFormat dayFormat;
  dayFormat.setForeground(cardPalette.color(QPalette::Text));
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
    _calendar->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), dayFormat);
  }
  connect(_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerOverlay::updateHeadline);

  auto* cancel = new OutlinedButton(cancelText(), _card);
  auto* ok = new OutlinedButton(okText(), _card);
  ButtonLook textLook;
  textLook.borderWidth = 0;
  textLook.horizontalPadding = 12;
  cancel->setLook(textLook);
  ok->setLook(textLook);
  connect(cancel, &QAbstractButton::clicked, this, &DatePickerOverlay::dismiss);
  connect(ok, &QAbstractButton::clicked, this, &DatePickerOverlay::confirm);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(kCardMargin, kCardMargin, 12, 12);
  column->addWidget(_headline);
  column->addSpacing(12);
  column->addWidget(_calendar, 1);
  column->addLayout(buttons);
  updateHeadline();

  window->installEventFilter(this);
  fitToWindow();
}

DatePickerOverlay::~DatePickerOverlay() {
  // Gone without an answer (its window closed): the caller still hears "dismissed".
  if (!_done) {
    _done = true;
    Q_EMIT closed(QDate());
  }
}

QDate DatePickerOverlay::selectedDate() const { return _calendar->selectedDate(); }
QString DatePickerOverlay::okText() const { return toolkitButtonText(_locale, "OK"); }
QString DatePickerOverlay::cancelText() const { return toolkitButtonText(_locale, "Cancel"); }

bool DatePickerOverlay::select(QDate date) {
  if (!date.isValid() || date < _first || date > _last) return false;
  _calendar->setSelectedDate(date);
  return _calendar->selectedDate() == date;
}

void DatePickerOverlay::confirm() { finish(selectedDate()); }
void DatePickerOverlay::dismiss() { finish(QDate()); }

void DatePickerOverlay::finish(QDate date) {
  if (_done) return;
  _done = true;
  Q_EMIT closed(date);
  hide();
  deleteLater();
}

void DatePickerOverlay::updateHeadline() {
  _headline->setText(DateFormat::formatSkeleton(selectedDate(), _locale, QStringLiteral("yMMMEd")));
}

void DatePickerOverlay::fitToWindow() {
  const QWidget* window = parentWidget();
  setGeometry(window->rect());
  const QSize hint = _card->sizeHint();
  const int width = std::min(std::max(kCardWidth, hint.width()), std::max(0, window->width() - 2 * kCardMargin));
  const int height = std::min(hint.height(), std::max(0, window->height() - 2 * kCardMargin));
  _card->setGeometry((window->width() - width) / 2, (window->height() - height) / 2, width, height);
}

bool DatePickerOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fitToWindow();
  return QWidget::eventFilter(watched, event);
}

void DatePickerOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kScrim));
}

void DatePickerOverlay::mousePressEvent(QMouseEvent* event) {
  // Everything under the layer is out of reach; a tap on the dimmed part dismisses.
  if (!_card->geometry().contains(event->position().toPoint())) dismiss();
  event->accept();
}

void DatePickerOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    dismiss();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool DatePickerOverlay::focusNextPrevChild(bool next) {
  // Tab moves around the card only, never to the widgets the layer covers.
  QWidget* current = focusWidget();
  QWidget* candidate = current ? (next ? current->nextInFocusChain() : current->previousInFocusChain()) : nullptr;
  for (int guard = 0; candidate && guard < 1000; ++guard) {
    if (isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled() &&
        (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
  }
  return true;
}

void DatePickerOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  raise();
  _previousFocus = QApplication::focusWidget();
  _calendar->setFocus(Qt::PopupFocusReason);
}

void DatePickerOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (_previousFocus) _previousFocus->setFocus(Qt::PopupFocusReason);
}

QCoro::Task<std::optional<QDate>> DatePicker::show(QWidget* context, QDate initial, QDate first, QDate last,
                                                   QLocale locale) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) co_return std::nullopt;
  PickerResult result;
  auto* overlay = new DatePickerOverlay(window, initial, first, last, locale);
  QObject::connect(overlay, &DatePickerOverlay::closed, &result, &PickerResult::done, Qt::QueuedConnection);
  overlay->show();
  const QDate picked = co_await qCoro(&result, &PickerResult::done);
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked;
}

}  // namespace tavrel

#include "date_picker.moc"
