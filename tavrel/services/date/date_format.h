#pragma once
// Dates in a locale's own words and order, through ICU's pattern generator: a skeleton such as
// "yMMMd" names the fields, the locale decides their order, script and punctuation.

#include <qcorotask.h>

#include <QDate>
#include <QLocale>
#include <QString>

namespace tavrel {

class DateFormat {
 public:
  // Makes sure ICU has the data of `locale` (opens its pattern generator once and keeps it).
  // Throws std::runtime_error when ICU cannot provide it. Several loads may run together.
  static QCoro::Task<> loadLocaleData(QLocale locale);

  // `date` formatted with the best pattern of `skeleton` for `locale`, Gregorian calendar.
  // The locale is passed to ICU by its BCP 47 name ("en-GB", "ar", "he"). Empty on ICU failure.
  static QString formatSkeleton(QDate date, const QLocale& locale, const QString& skeleton);

  // The first day of the week in `locale`'s region, as ICU's calendar data gives it (Monday for
  // en-GB, Saturday for ar, Sunday for he). Monday when ICU has no answer.
  static Qt::DayOfWeek firstDayOfWeek(const QLocale& locale);

  // The ICU pattern chosen for `skeleton` in `locale` ("d MMM y" for en-GB "yMMMd").
  static QString bestPattern(const QLocale& locale, const QString& skeleton);
};

}  // namespace tavrel
