/*
 * The administrator page: a gate that asks for a six-digit one-time code, showing a QR code and
 * the secret for enrolment when needed, and after a correct code a scrolling list of one card per
 * user. _prepare reads the TOTP record from the cloud database, writing a new secret when none is
 * stored; _verify checks the code locally, marks the record enrolled and loads the users, sorted
 * by last login. The state lives in _busy, _unlocked, _enrolled, _secret and _error, and build()
 * maps it onto the stacked layout and the gate's widgets, so each change of state is followed by a
 * call to build(). The coroutines run detached and re-check a QPointer to the page after every
 * await before touching members. Cards are built on demand by the list, and stored avatar pictures
 * are decoded in the background and cached by card index.
 */
#include "app/main/admin_dashboard.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>

#include "app/avatar_photo.h"
#include "app/layout.h"
#include "app/main/async.h"
#include "app/main/palette.h"
#include "app/profile_store.h"
#include "app/text_util.h"
#include "orvessa_settings.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/controls/scroll_column.h"
#include "tavrel/ui/controls/selectable_text.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/image/thumbnail.h"
#include "tavrel/ui/navigator/navigator.h"
#include "tavrel/ui/qr_code/qr_code_view.h"
#include "tavrel/ui/virtual_list/virtual_list.h"

namespace orvessa {

using tavrel::CloudDatabase;
using tavrel::DocumentData;
using tavrel::DocumentSnapshot;
using tavrel::FieldValue;
using tavrel::Timestamp;

namespace {

// Spacing between the gate's items.
constexpr int kGap = 16;
// Spacing between cards in the list.
constexpr int kCardGap = 12;
constexpr int kCardPadding = 16;
// Avatar radius; it also sets the pixel size the thumbnails are decoded to.
constexpr qreal kAvatarRadius = 20;
// The code field accepts at most this many characters.
constexpr int kCodeLength = 6;
// The largest span of milliseconds a date-time value may lie from the epoch (100,000,000 days).
constexpr qint64 kMaxMillis = 8'640'000'000'000'000;
// Decoded avatar pictures kept for scrolling back, in kilobytes.
constexpr int kThumbnailCacheKb = 32 * 1024;

const QString kEmDash = QStringLiteral("\u2014");

// The administrator address, taken from the build settings.
QString adminEmail() { return QString::fromUtf8(settings::kAdminEmail); }

}  // namespace

DocumentData AdminDashboard::_totpRecord(const QString& secret, bool enrolled) {
  // The same record shape is written twice: with a new secret and enrolled false when none is
  // stored, and with enrolled true after the first correct code; updatedAt is filled in by the
  // database server.
  return DocumentData{
      {QStringLiteral("secret"), secret},
      {QStringLiteral("enrolled"), enrolled},
      {QStringLiteral("email"), adminEmail()},
      {QStringLiteral("updatedAt"), QVariant::fromValue(FieldValue::serverTimestamp())},
  };
}

namespace {

// True for an absent field as well as an explicit null.
bool holdsNothing(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Exact type match, so only a genuine Timestamp counts.
bool isTimestamp(const QVariant& value) { return value.metaType() == QMetaType::fromType<Timestamp>(); }

// The stored secret: empty when missing or null; a value that is no text is a failure.
QString storedSecret(const DocumentData& data) {
  const QVariant value = data.value(QStringLiteral("secret"));
  if (holdsNothing(value)) return {};
  // Only a real string is accepted; a number or any other type throws, and _prepare turns that
  // into the load-failure message.
  if (value.metaType().id() != QMetaType::QString) {
    throw tavrel::PlatformException(QStringLiteral("invalid-data"), QStringLiteral("admin/totp holds no text secret"));
  }
  return value.toString();
}

std::optional<qint64> integerValue(const QVariant& value) {
  // Signed integers pass through as they are; doubles, strings and every other type give nullopt.
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
      return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
      const qulonglong n = value.toULongLong();
      // Huge unsigned values are clamped just past the limit so the caller's range check refuses
      // them; casting the largest ULongLong straight to qint64 would give -1.
      if (n > static_cast<qulonglong>(kMaxMillis)) return kMaxMillis + 1;
      return static_cast<qint64>(n);
    }
    default:
      return std::nullopt;
  }
}

// An ISO 8601 date or date-time: the date with or without hyphens, optionally a time after "T"
// or a blank (minutes, seconds and a fraction optional), optionally "Z" or a numeric offset;
// without a zone it is local time. Fields out of range do not parse.
std::optional<QDateTime> parseIso(const QString& text) {
  // Built once. Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction, 8 zone, 9
  // offset sign, 10 offset hours, 11 offset minutes.
  static const QRegularExpression pattern(
      QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                     "(?:[Tt ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                     "( ?[zZ]| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // Missing groups read as 0, so a bare date gives 00:00:00.000.
  const auto number = [&m](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
  int year = number(1);
  // ISO counts a year 0 (1 BC); the calendar here goes from -1 to 1.
  if (year <= 0) year -= 1;
  const QDate date(year, number(2), number(3));
  int millis = 0;
  // The fraction is padded and cut to three digits: "5" gives 500 ms, "12345" gives 123.
  if (!m.captured(7).isEmpty()) millis = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(number(4), number(5), number(6), millis);
  // QDate and QTime enforce the ranges: month 13, day 32 or hour 24 give nullopt.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // No zone at all means local time.
  if (m.captured(8).isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  int offset = 0;
  // A zone without a sign is "Z", so the offset stays 0 and the result is UTC.
  if (!m.captured(9).isEmpty()) {
    const int hours = number(10);
    const int minutes = number(11);
    if (hours > 23 || minutes > 59) return std::nullopt;
    // "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800 seconds.
    offset = (hours * 60 + minutes) * 60 * (m.captured(9) == QStringLiteral("-") ? -1 : 1);
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

std::optional<QDateTime> instantOf(const QVariant& value) {
  if (isTimestamp(value)) {
    const auto stamp = value.value<Timestamp>();
    // Seconds are range-checked before being multiplied by 1000, so the multiplication cannot
    // overflow.
    if (stamp.seconds > kMaxMillis / 1000 || stamp.seconds < -kMaxMillis / 1000) return std::nullopt;
    // Nanoseconds count to the microsecond; the minutes shown need far less.
    return QDateTime::fromMSecsSinceEpoch(stamp.seconds * 1000 + stamp.nanoseconds / 1'000'000, QTimeZone::utc());
  }
  if (value.metaType().id() == QMetaType::QDateTime) {
    const QDateTime date = value.toDateTime();
    if (date.isValid()) return date;
    return std::nullopt;
  }
  // Integers count milliseconds since the epoch in UTC.
  if (const auto millis = integerValue(value)) {
    if (*millis > kMaxMillis || *millis < -kMaxMillis) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*millis, QTimeZone::utc());
  }
  if (value.metaType().id() == QMetaType::QString) {
    const QString text = value.toString();
    // Blank text counts as no time rather than a parse failure.
    if (isBlankText(text)) return std::nullopt;
    return parseIso(text);
  }
  // Doubles, booleans and every other type give no instant.
  return std::nullopt;
}

// A field value in its text form (what a document's field reads as when shown as text).
QString textForm(const QVariant& value) {
  if (holdsNothing(value)) return {};
  switch (value.metaType().id()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
      // Sixteen significant digits in the shortest of fixed or exponent form.
      return QString::number(value.toDouble(), 'g', 16);
    case QMetaType::QByteArray:
      // Bytes are shown as base64.
      return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
      // Lists and maps are shown as compact JSON.
      return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
      break;
  }
  if (isTimestamp(value)) {
    const auto stamp = value.value<Timestamp>();
    return QStringLiteral("Timestamp(seconds=%1, nanoseconds=%2)").arg(stamp.seconds).arg(stamp.nanoseconds);
  }
  // Anything else uses QVariant's own conversion, which may be empty.
  return value.toString();
}

// What a card shows of a stored text: at most kShownTextLimit units and kShownLineLimit lines,
// not splitting a character; what is cut off becomes "…".
QString shown(const QString& text) {
  QString cut = text;
  // CRLF and lone CR become LF first, so each counts as a single break.
  cut.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  cut.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  bool shortened = false;
  // The text limit is applied first; the line limit can only bring the end closer.
  qsizetype end = std::min(cut.size(), AdminDashboard::kShownTextLimit);
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < end; ++i) {
    // At the n-th break, n being kShownLineLimit, the end moves onto that break, which ends the
    // loop and drops the break itself, leaving n lines.
    if (cut.at(i) == QLatin1Char('\n') && ++breaks == AdminDashboard::kShownLineLimit) end = i;
  }
  if (end < cut.size()) {
    // A high surrogate left at the cut is dropped with its pair rather than split.
    if (end > 0 && cut.at(end - 1).isHighSurrogate()) --end;
    cut = cut.left(end);
    shortened = true;
  }
  // Line breaks inside a value break the line on the card.
  cut.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return shortened ? cut + QStringLiteral("\u2026") : cut;
}

// The profile of a document as far as it can be read: a field that holds no text reads as empty
// (the whole profile is refused only by the store's own reading).
UserProfile cardProfile(const DocumentData& data) {
  // The store's own reading with an empty document id; only if it refuses the data is each field
  // read separately below.
  try {
    return UserProfile::fromMap(data, QString());
  } catch (const ProfileFormatError&) {
    const auto text = [&data](const char* key) {
      const QVariant value = data.value(QLatin1String(key));
      return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
    };
    return UserProfile(UserProfile::Fields{text("name"), text("phone"), text("email"), text("birthday"),
                                           text("country"), text("city"), text("address"), text("photoUrl"),
                                           text("photoData")});
  }
}

// Paragraphs of text painted in one font and colour role, wrapped at word boundaries or, for a
// long word such as an address, anywhere; as high as its lines need for the width it gets.
class CardText : public QWidget {
 public:
  // `paragraphs` as painted; `spoken` as a screen reader reads them (empty: the same).
  CardText(QStringList paragraphs, int pixelSize, QFont::Weight weight, QPalette::ColorRole role, QWidget* parent,
           const QStringList& spoken = {})
      : QWidget(parent), _paragraphs(std::move(paragraphs)), _pixelSize(pixelSize), _weight(weight), _role(role) {
    // Paragraphs are joined with newlines for the accessible name.
    setAccessibleName((spoken.isEmpty() ? _paragraphs : spoken).join(QLatin1Char('\n')));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Without the height-for-width flag in the policy, layouts would not ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  const QStringList& paragraphs() const { return _paragraphs; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The layout is cached by width, so asking again for the same width costs nothing.
    layOut(width);
    return _height;
  }
  QSize sizeHint() const override {
    // Before the widget has a width, the hint assumes 320.
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
  }
  // A zero minimum lets the text shrink and wrap instead of widening its column.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Painting reuses the cached layout unless the width changed since the last call.
    layOut(width());
    QPainter p(this);
    p.setPen(palette().color(_role));
    for (const auto& layout : _layouts) layout->draw(&p, QPointF(0, 0));
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
      // Font or direction changes invalidate the cache and ask the parent layout to measure again.
      _laidOutWidth = -1;
      updateGeometry();
    }
    QWidget::changeEvent(event);
  }

 private:
  void layOut(int width) const {
    // Width is kept at least 1, so a zero-width request still lays out.
    width = std::max(1, width);
    // The cache key is the width together with the layout direction.
    if (width == _laidOutWidth && layoutDirection() == _direction) return;
    _laidOutWidth = width;
    _direction = layoutDirection();
    QFont f = font();
    // The pixel size and weight override the widget font; its family stays.
    f.setPixelSize(_pixelSize);
    f.setWeight(_weight);
    const QFontMetricsF metrics(f);
    // The layout does not mirror a leading alignment itself.
    QTextOption option((_direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(_direction);
    // A word longer than the line is broken anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layouts.clear();
    qreal y = 0;
    for (const QString& paragraph : _paragraphs) {
      auto layout = std::make_unique<QTextLayout>(paragraph, f);
      layout->setTextOption(option);
      layout->beginLayout();
      // One y runs through all paragraphs, so each paragraph starts right below the last with no
      // extra gap.
      for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // A line with Arabic or Hebrew glyphs may be taller than the Latin face says.
        y += std::max(metrics.lineSpacing(), line.height());
      }
      layout->endLayout();
      _layouts.push_back(std::move(layout));
    }
    // Rounded up so the last line is never clipped.
    _height = static_cast<int>(std::ceil(y));
  }

  QStringList _paragraphs;
  int _pixelSize;
  QFont::Weight _weight;
  QPalette::ColorRole _role;
  mutable std::vector<std::unique_ptr<QTextLayout>> _layouts;
  mutable int _laidOutWidth = -1;
  mutable Qt::LayoutDirection _direction = Qt::LeftToRight;
  mutable int _height = 0;
};

// A card line as painted: the value isolated from the label's direction, so a phone number or
// a time keeps its own order in a right-to-left line, and a Hebrew value in a left-to-right one.
QString paintedRow(const QString& label, const QString& value) {
  const QString row = AdminDashboard::_row(label, value);
  // A blank value keeps _row's em dash, without isolation.
  if (isBlankText(value)) return row;
  return label + QStringLiteral(": \u2068") + value + QStringLiteral("\u2069");
}

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text, so stored values are never read as markup.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  l->setFont(f);
  return l;
}

// A white box around the QR code in both themes, so the code keeps the contrast a camera needs.
class WhiteBox : public QWidget {
 public:
  explicit WhiteBox(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // An 8-pixel white margin around the code, with a fixed size so the box hugs it.
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(child);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

AdminSeams& AdminSeams::current() {
  // One shared instance, created on first use; _verify reads its clock from here.
  static AdminSeams seams;
  return seams;
}

// --- the card routines ---------------------------------------------------------------------

QString AdminDashboard::_time(const QVariant& value) {
  // Unreadable or out-of-range values give empty text, which _row shows as an em dash.
  const std::optional<QDateTime> instant = instantOf(value);
  if (!instant || !instant->isValid()) return {};
  // The C locale keeps the digits Latin whatever the page's language.
  return QLocale::c().toString(instant->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString AdminDashboard::_providerLabel(const I18n& i18n, const QString& ids) {
  QStringList pieces;
  for (const QString& raw : ids.split(QLatin1Char(','))) {
    const QString id = trimText(raw);
    // Blank ids and "firebase" are skipped; "password" and "google.com" are translated and any
    // other id is shown as it is, so "password, google.com" gives both translated labels.
    if (id.isEmpty() || id == QStringLiteral("firebase")) continue;
    if (id == QStringLiteral("password")) {
      pieces.append(i18n.t(QStringLiteral("adminProviderPassword")));
    } else if (id == QStringLiteral("google.com")) {
      pieces.append(i18n.t(QStringLiteral("adminProviderGoogle")));
    } else {
      pieces.append(id);
    }
  }
  // Arabic joins the pieces with the Arabic comma.
  return pieces.join(i18n.lang == QStringLiteral("ar") ? QStringLiteral("\u060C ") : QStringLiteral(", "));
}

QString AdminDashboard::_initial(const QString& name, const QString& email) {
  // A blank name falls back to the email; if that is empty too, "?" is shown.
  const QString& taken = isBlankText(name) ? email : name;
  if (taken.isEmpty()) return QStringLiteral("?");
  // The first character, both halves of a surrogate pair together.
  const qsizetype length = taken.size() > 1 && taken.at(0).isHighSurrogate() && taken.at(1).isLowSurrogate() ? 2 : 1;
  return taken.left(length).toUpper();
}

QString AdminDashboard::_row(const QString& label, const QString& value) {
  return label + QStringLiteral(": ") + (isBlankText(value) ? kEmDash : value);
}

QString AdminDashboard::_totpDoc() { return QStringLiteral("admin/totp"); }

QString AdminDashboard::_otpauth(const QString& secret) { return admin_detail::otpauth(secret); }

// --- the page ------------------------------------------------------------------------------

AdminDashboard::AdminDashboard(I18n i18n, QWidget* parent) : QWidget(parent), _i18n(std::move(i18n)) {
  setObjectName(QStringLiteral("adminDashboard"));
  // Cost is counted in kilobytes, matching the cost requestThumbnail gives each image.
  _thumbnails.setMaxCost(kThumbnailCacheKb);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new tavrel::AppBar(this);
  auto* back = new tavrel::BackButton(bar);
  back->setObjectName(QStringLiteral("back"));
  bar->setLeading(back);
  auto* title = label(_i18n.t(QStringLiteral("admin")), 22, QFont::Normal, bar);
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(false);
  bar->setTitle(title);
  page->addWidget(bar);

  auto* body = new QWidget(this);
  _stack = new QStackedLayout(body);
  _stack->setContentsMargins(0, 0, 0, 0);
  // The body goes through AppLayout::page, so the gate and the list are capped in width and
  // centred.
  page->addWidget(AppLayout::page(body, this), 1);

  // The spinner page is added to the stack first.
  _spinnerPage = new QWidget(body);
  auto* centring = new QVBoxLayout(_spinnerPage);
  _spinner = new tavrel::CircularProgress(_spinnerPage);
  centring->addWidget(_spinner, 0, Qt::AlignCenter);
  _stack->addWidget(_spinnerPage);

  // Created before _gate(), which moves it into the gate's column.
  _code = new tavrel::TextField(_i18n.t(QStringLiteral("adminCode")));
  _code->setObjectName(QStringLiteral("code"));
  _code->setMaxLength(kCodeLength);
  _code->setInputKind(tavrel::InputKind::number);
  _stack->addWidget(_gate());

  // The stack shows what the starting flags pick while the record loads.
  build();
  // Runs without being awaited; its results arrive later through build().
  detach(_prepare());
}

AdminDashboard::~AdminDashboard() = default;

QWidget* AdminDashboard::_gate() {
  _gateView = new tavrel::ScrollColumn(static_cast<int>(AppLayout::kPageMaxWidth));
  _gateView->setObjectName(QStringLiteral("gate"));
  QWidget* column = _gateView->columnWidget();
  QVBoxLayout* items = _gateView->column();
  items->setSpacing(kGap);

  auto* lead = label(_i18n.t(QStringLiteral("adminLead")), 14, QFont::Normal, column);
  lead->setObjectName(QStringLiteral("lead"));
  // The placeholder colour role dims the lead text.
  lead->setForegroundRole(QPalette::PlaceholderText);
  items->addWidget(lead);

  _enrolment = new QWidget(column);
  _enrolment->setObjectName(QStringLiteral("enrolment"));
  auto* enrolment = new QVBoxLayout(_enrolment);
  enrolment->setContentsMargins(0, 0, 0, 0);
  enrolment->setSpacing(12);
  auto* scan = label(_i18n.t(QStringLiteral("adminScan")), 14, QFont::Bold, _enrolment);
  scan->setObjectName(QStringLiteral("scan"));
  enrolment->addWidget(scan);
  _qr = new tavrel::QrCodeView();
  _qr->setObjectName(QStringLiteral("qr"));
  _qr->setSide(kQrSide);
  enrolment->addWidget(new WhiteBox(_qr, _enrolment), 0, Qt::AlignHCenter);
  _secretText = new tavrel::SelectableText(QString(), _enrolment);
  _secretText->setObjectName(QStringLiteral("secret"));
  _secretText->setAlignment(Qt::AlignHCenter);
  enrolment->addWidget(_secretText);
  items->addWidget(_enrolment);

  _code->setParent(column);
  items->addWidget(_code);

  _errorLabel = label(QString(), 14, QFont::Normal, column);
  _errorLabel->setObjectName(QStringLiteral("error"));
  // Errors use the BrightText role of the palette.
  _errorLabel->setForegroundRole(QPalette::BrightText);
  items->addWidget(_errorLabel);

  auto* verify = new tavrel::FilledButton(_i18n.t(QStringLiteral("adminVerify")), column);
  verify->setObjectName(QStringLiteral("verify"));
  tavrel::ButtonLook look;
  look.fill = QColor::fromRgba(brand::kBrand);
  look.label = QColor(Qt::white);
  verify->setLook(look);
  verify->setCursor(Qt::PointingHandCursor);
  verify->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Each click starts a new verification; build() disables the button while one is busy.
  connect(verify, &QAbstractButton::clicked, this, [this] { detach(_verify()); });
  _verifyButton = verify;
  items->addWidget(verify);

  // Padding is set once here and again on each resize.
  applyPadding();
  return _gateView;
}

void AdminDashboard::build() {
  // The QR code and the secret are shown only while a non-empty secret is held and not yet
  // enrolled.
  const bool enrolling = _secret && !_secret->isEmpty() && !_enrolled;
  _enrolment->setVisible(enrolling);
  if (enrolling) {
    // The QR code encodes the otpauth text built from the secret.
    _qr->setData(_otpauth(*_secret));
    _secretText->setText(*_secret);
  }
  _errorLabel->setVisible(_error.has_value());
  _errorLabel->setText(_error.value_or(QString()));
  _verifyButton->setEnabled(!_busy);

  // Busy before unlocking shows the spinner, unlocked shows the list, anything else shows the
  // gate.
  if (_busy && !_unlocked) {
    _stack->setCurrentWidget(_spinnerPage);
  } else if (_unlocked) {
    // The list page is built once, on the first unlock, from _users as loaded then.
    if (!_listPage) {
      _listPage = _usersList();
      _stack->addWidget(_listPage);
    }
    _stack->setCurrentWidget(_listPage);
  } else {
    _stack->setCurrentWidget(_gateView);
  }
}

QCoro::Task<> AdminDashboard::_prepare() {
  // The page may be destroyed during an await, so self is checked before members are touched.
  QPointer<AdminDashboard> self(this);
  std::optional<QString> secret;
  bool enrolled = false;
  try {
    const DocumentSnapshot doc = co_await CloudDatabase::get(_totpDoc());
    QString stored = storedSecret(doc.data);
    const QVariant flag = doc.data.value(QStringLiteral("enrolled"));
    // Enrolled counts only as a real true together with a stored secret; true with no secret makes
    // a new secret and is written back as not enrolled.
    enrolled = flag.metaType().id() == QMetaType::Bool && flag.toBool() && !stored.isEmpty();
    if (!enrolled && stored.isEmpty()) {
      stored = admin_detail::newSecret();
      co_await CloudDatabase::set(_totpDoc(), _totpRecord(stored, false));
    }
    // Not enrolled with a stored secret: the same secret is offered again and nothing is written.
    secret = stored;
  } catch (const std::exception& failure) {
    qWarning("orvessa: the admin page could not be prepared: %s", failure.what());
  }
  if (!self) co_return;
  if (secret) {
    _secret = secret;
    _enrolled = enrolled;
  } else {
    _error = _i18n.t(QStringLiteral("adminLoadFail"));
  }
  // Busy ends on success and on failure alike.
  _busy = false;
  build();
}

QCoro::Task<> AdminDashboard::_verify() {
  // Without a prepared secret there is nothing to check against.
  if (!_secret) co_return;
  // While busy and not yet unlocked, build() swaps the gate for the spinner.
  _busy = true;
  _error.reset();
  build();
  const QString secret = *_secret;
  // The code is checked on this machine against the secret with the clock from AdminSeams; a wrong
  // code writes nothing.
  if (!admin_detail::totpOk(secret, _code->text(), AdminSeams::current().clock)) {
    _busy = false;
    _error = _i18n.t(QStringLiteral("adminWrongCode"));
    build();
    co_return;
  }
  QPointer<AdminDashboard> self(this);
  try {
    if (!_enrolled) {
      // The first correct code rewrites the record with the same secret and enrolled true.
      co_await CloudDatabase::set(_totpDoc(), _totpRecord(secret, true));
      if (!self) co_return;
      // The record says enrolled from here on, whatever happens to the list.
      _enrolled = true;
    }
    // A failure here shows the load-failure message; _enrolled stays true, so the next attempt
    // skips the write.
    co_await _loadUsers();
  } catch (const std::exception& failure) {
    qWarning("orvessa: the admin page could not be opened: %s", failure.what());
    if (!self) co_return;
    _busy = false;
    _error = _i18n.t(QStringLiteral("adminLoadFail"));
    build();
    co_return;
  }
  if (!self) co_return;
  _unlocked = true;
  _enrolled = true;
  _busy = false;
  // The code field is cleared once the page is unlocked.
  _code->setText(QString());
  build();
}

QCoro::Task<> AdminDashboard::_loadUsers() {
  QPointer<AdminDashboard> self(this);
  // All user documents in one read.
  QList<DocumentSnapshot> docs = co_await CloudDatabase::getCollection(QStringLiteral("users"));
  // Newest login first; documents without a login timestamp after all that have one. Equal ones
  // keep the order the database gave.
  std::vector<std::pair<std::optional<Timestamp>, qsizetype>> keys;
  keys.reserve(static_cast<std::size_t>(docs.size()));
  for (qsizetype i = 0; i < docs.size(); ++i) {
    const QVariant login = docs[i].data.value(QStringLiteral("lastLoginAt"));
    // A lastLoginAt that is not a Timestamp counts as no login.
    keys.emplace_back(isTimestamp(login) ? std::optional<Timestamp>(login.value<Timestamp>()) : std::nullopt, i);
  }
  // Later seconds, then later nanoseconds, come first; an entry with a login comes before one
  // without, and stable_sort keeps the database order among ties.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (a.first && b.first) {
      if (a.first->seconds != b.first->seconds) return a.first->seconds > b.first->seconds;
      return a.first->nanoseconds > b.first->nanoseconds;
    }
    return a.first.has_value() && !b.first.has_value();
  });
  QList<DocumentSnapshot> sorted;
  sorted.reserve(docs.size());
  // Documents are moved into their sorted order through the saved indexes.
  for (const auto& key : keys) sorted.append(std::move(docs[key.second]));
  // Checked after the single await and the sorting, before the member is written.
  if (!self) co_return;
  _users = std::move(sorted);
}

QWidget* AdminDashboard::_usersList() {
  // No users gives a centred message and no list.
  if (_users.isEmpty()) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    _emptyLabel = label(_i18n.t(QStringLiteral("adminEmpty")), 14, QFont::Normal, page);
    _emptyLabel->setObjectName(QStringLiteral("empty"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(_emptyLabel, 0, Qt::AlignCenter);
    return page;
  }
  _list = new tavrel::VirtualList();
  _list->setObjectName(QStringLiteral("users"));
  _list->setSpacing(kCardGap);
  // Runs again now that _list exists, so the list gets the page padding too.
  applyPadding();
  // One item more than there are users: index 0 is the heading with the count, and index i is the
  // card for user i - 1, so 3 users give 4 items.
  _list->setItems(static_cast<int>(_users.size()) + 1, [this](int index) -> QWidget* {
    if (index > 0) return _userCard(index - 1);
    auto* heading = label(_i18n.t(QStringLiteral("adminUsers")) + QStringLiteral(" (") +
                              QString::number(_users.size()) + QStringLiteral(")"),
                          18, QFont::Bold, nullptr);
    heading->setObjectName(QStringLiteral("heading"));
    return heading;
  });
  return _list;
}

QWidget* AdminDashboard::_userCard(int index) {
  const DocumentSnapshot& doc = _users.at(index);
  const DocumentData& data = doc.data;
  // Reads what it can even where the store would refuse the profile.
  const UserProfile profile = cardProfile(data);
  const auto t = [this](const char* key) { return _i18n.t(QString::fromLatin1(key)); };

  auto* card = new tavrel::Card();
  card->setObjectName(QStringLiteral("user-%1").arg(index));
  QVBoxLayout* column = card->column();
  column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  column->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  auto* avatar = new tavrel::CircleAvatar(kAvatarRadius, card);
  avatar->setObjectName(QStringLiteral("avatar"));
  avatar->setText(_initial(profile.name(), profile.email()));
  header->addWidget(avatar, 0, Qt::AlignVCenter);
  // A name that is empty, not just blank, gives way to the email.
  const QString title = profile.name().isEmpty() ? profile.email() : profile.name();
  auto* titleText = new CardText({shown(title)}, 16, QFont::Bold, QPalette::WindowText, card);
  titleText->setObjectName(QStringLiteral("cardTitle"));
  header->addWidget(titleText, 1, Qt::AlignVCenter);
  column->addLayout(header);

  // The stored picture, decoded in the background; else a picture at an address, loaded once.
  if (!profile.photoData().isEmpty()) {
    // Cached by card index, so a card rebuilt after scrolling reuses the decoded picture.
    if (const QImage* cached = _thumbnails.object(index)) {
      avatar->setImage(*cached);
    } else {
      requestThumbnail(index, profile.photoData(), avatar);
    }
  } else {
    AvatarPhoto::show(avatar, profile.photo());
  }

  // A missing or null uid field shows the document id instead.
  const QVariant uid = data.value(QStringLiteral("uid"));
  const QList<std::pair<QString, QString>> lines{
      {t("fullName"), shown(profile.name())},
      {t("email"), shown(profile.email())},
      {t("phone"), shown(profile.phone())},
      {t("birthday"), shown(profile.birthday())},
      {t("country"), shown(profile.country())},
      {t("city"), shown(profile.city())},
      {t("address"), shown(profile.address())},
      {t("adminUid"), shown(holdsNothing(uid) ? doc.id : textForm(uid))},
      {t("adminProvider"), shown(_providerLabel(_i18n, textForm(data.value(QStringLiteral("provider")))))},
      {t("adminCreated"), _time(data.value(QStringLiteral("createdAt")))},
      {t("adminLastLogin"), _time(data.value(QStringLiteral("lastLoginAt")))},
      {t("adminUpdated"), _time(data.value(QStringLiteral("updatedAt")))},
  };
  QStringList rows;
  QStringList painted;
  for (const auto& [name, value] : lines) {
    // Spoken rows keep the em dash for blank values; painted rows isolate each value's direction.
    rows << _row(name, value);
    painted << paintedRow(name, value);
  }
  auto* rowsText = new CardText(painted, 14, QFont::Normal, QPalette::WindowText, card, rows);
  rowsText->setObjectName(QStringLiteral("rows"));
  column->addWidget(rowsText);

  // A stored picture or a picture address both count as having a photo.
  const bool hasPhoto = !profile.photoData().isEmpty() || !profile.photoUrl().isEmpty();
  auto* photoLine = new CardText({t(hasPhoto ? "adminHasPhoto" : "adminNoPhoto")}, 12, QFont::Normal,
                                 QPalette::PlaceholderText, card);
  photoLine->setObjectName(QStringLiteral("photoLine"));
  column->addWidget(photoLine);
  return card;
}

void AdminDashboard::requestThumbnail(int index, QString photoData, QWidget* avatar) {
  // Shared between the avatar's destroyed signal and the decoding coroutine.
  auto cancelled = std::make_shared<std::atomic_bool>(false);
  // A card scrolled out of view before its turn needs no picture.
  connect(avatar, &QObject::destroyed, this, [cancelled] { cancelled->store(true); });
  // Pixel side for the device: 2 * 20 * 1.5 gives 60 at a ratio of 1.5.
  const int side = static_cast<int>(std::ceil(2 * kAvatarRadius * devicePixelRatioF()));
  // A lambda without captures whose parameters are all taken by value, so the coroutine frame
  // holds everything it uses after this call returns.
  detach([](QPointer<AdminDashboard> self, QPointer<tavrel::CircleAvatar> target, int at, QByteArray bytes, int px,
            std::shared_ptr<std::atomic_bool> stop) -> QCoro::Task<> {
    const QImage image =
        co_await tavrel::decodeThumbnail(std::move(bytes), tavrel::ImageEncoding::base64, QSize(px, px), stop);
    // The result is dropped if the page is gone or the avatar was destroyed first.
    if (!self || stop->load()) co_return;
    // The cache takes ownership of the copy; cost is the size in kilobytes, at least 1, so 14,400
    // bytes cost 14.
    self->_thumbnails.insert(at, new QImage(image), std::max(1, static_cast<int>(image.sizeInBytes() / 1024)));
    // The avatar may be gone even when the page is not.
    if (target && !image.isNull()) target->setImage(image);
  }(this, static_cast<tavrel::CircleAvatar*>(avatar), index, photoData.toLatin1(), side, cancelled));
}

void AdminDashboard::applyPadding() {
  // The side padding follows the window width rule; top and bottom stay 8 and 24.
  const int pad = static_cast<int>(AppLayout::pagePad(this));
  if (_gateView) _gateView->setMargins(QMargins(pad, 8, pad, 24));
  if (_list) _list->setMargins(QMargins(pad, 8, pad, 24));
}

void AdminDashboard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each resize reapplies the padding, because the window width may have crossed the wide
  // threshold.
  applyPadding();
}

}  // namespace orvessa
