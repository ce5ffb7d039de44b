#include "app/main/app_dates.h"

#include <QWidget>

#include "app/i18n.h"
#include "app/layout.h"
#include "tavrel/services/date/date_format.h"
#include "tavrel/ui/date_picker/date_picker.h"

namespace orvessa {

double wideTop(const QWidget* context) { return wideTop(AppLayout::viewWidth(context)); }
double wideTop(double viewWidth) { return AppLayout::isWide(viewWidth) ? 28 : 8; }

QString formatAppDate(const I18n& i18n, QDate date) {
  return tavrel::DateFormat::formatSkeleton(date, i18n.dateLocale(), QStringLiteral("yMMMd"));
}

QCoro::Task<std::optional<QDate>> pickAppDate(QWidget* context, const I18n& i18n, std::optional<QDate> initial) {
  // QDate carries no time of day, so every date here is already reduced to its date part.
  const QDate today = QDate::currentDate();
  const QDate first(1940, 1, 1);
  const QDate start = initial.value_or(QDate(2000, 1, 1));
  co_return co_await tavrel::DatePicker::show(context, start, first, today, i18n.dateLocale());
}

}  // namespace orvessa
