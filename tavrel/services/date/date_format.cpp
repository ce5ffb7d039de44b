#include "tavrel/services/date/date_format.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>
#include <limits>
#include <memory>
#include <stdexcept>

namespace tavrel {
namespace {

QString toQString(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

icu::Locale toIcuLocale(const QLocale& locale) {
  // The BCP 47 name keeps only what the locale says ("ar" stays "ar", not "ar_EG").
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
  return U_SUCCESS(status) ? icuLocale : icu::Locale::getRoot();
}

// One pattern generator per locale, opened on first use; the event loop is the only caller.
icu::DateTimePatternGenerator* generatorFor(const QLocale& locale) {
  static QHash<QString, std::shared_ptr<icu::DateTimePatternGenerator>> generators;
  const QString key = locale.bcp47Name();
  if (auto it = generators.constFind(key); it != generators.cend()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(toIcuLocale(locale), status));
  if (U_FAILURE(status) || !generator) return nullptr;
  generators.insert(key, generator);
  return generator.get();
}

}  // namespace

QCoro::Task<> DateFormat::loadLocaleData(QLocale locale) {
  if (!generatorFor(locale)) {
    throw std::runtime_error("no date data for locale " + locale.bcp47Name().toStdString());
  }
  co_return;
}

QString DateFormat::bestPattern(const QLocale& locale, const QString& skeleton) {
  icu::DateTimePatternGenerator* generator = generatorFor(locale);
  if (!generator) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
  return U_SUCCESS(status) ? toQString(pattern) : QString();
}

Qt::DayOfWeek DateFormat::firstDayOfWeek(const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(toIcuLocale(locale), status));
  if (U_FAILURE(status) || !calendar) return Qt::Monday;
  const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
  if (U_FAILURE(status)) return Qt::Monday;
  // ICU counts from Sunday = 1, Qt from Monday = 1.
  return first == UCAL_SUNDAY ? Qt::Sunday : static_cast<Qt::DayOfWeek>(first - 1);
}

QString DateFormat::formatSkeleton(QDate date, const QLocale& locale, const QString& skeleton) {
  if (!date.isValid()) return {};
  const QString pattern = bestPattern(locale, skeleton);
  if (pattern.isEmpty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale = toIcuLocale(locale);
  icu::SimpleDateFormat format(toIcu(pattern), icuLocale, status);
  if (U_FAILURE(status)) return {};
  // A calendar date has no time zone: format midnight UTC in UTC, Gregorian whatever the
  // locale's default calendar, so the day never shifts.
  auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), icuLocale, status);
  if (U_FAILURE(status)) return {};
  // Proleptic Gregorian, as QDate counts days.
  calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
  if (U_FAILURE(status)) return {};
  format.adoptCalendar(calendar.release());
  const UDate at = static_cast<UDate>(QDate(1970, 1, 1).daysTo(date)) * U_MILLIS_PER_DAY;
  icu::UnicodeString out;
  format.format(at, out);
  return toQString(out);
}

}  // namespace tavrel
