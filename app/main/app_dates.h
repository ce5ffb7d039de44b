#pragma once
// The main frame's top page padding, and the app's one way to show and to pick a date.

#include <qcorotask.h>

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace orvessa {

class I18n;

// Top padding of a main-frame page: 28 on a wide view, 8 otherwise.
double wideTop(const QWidget* context);
double wideTop(double viewWidth);

// `date` in the date locale of `i18n`, skeleton "yMMMd".
QString formatAppDate(const I18n& i18n, QDate date);

// Opens the date picker over `context`'s window in the date locale of `i18n`: 1 January 1940 to
// today, starting on `initial` or 1 January 2000. Resumes with the confirmed date or none.
QCoro::Task<std::optional<QDate>> pickAppDate(QWidget* context, const I18n& i18n, std::optional<QDate> initial);

}  // namespace orvessa
