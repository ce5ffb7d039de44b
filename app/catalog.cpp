/*
 * Holds the service catalogue and its words. `categories` lists the four categories, each with its
 * products' ids and price texts in display order. Four tables map an id to texts by language code,
 * each holding English, Arabic and Hebrew: category titles, category subtitles, product names and
 * product detail lines. Every category id in `categories` has a title and a subtitle, and every
 * product id has a name and a detail line. The I18n lookups at the end read these tables with the
 * current language, so adding a product means adding its id here in `categories`, `items` and
 * `itemDetails`.
 */
#include "app/catalog.h"

#include "app/i18n.h"

namespace orvessa {

using namespace Qt::StringLiterals;

// Price texts are shown as they are in every language.
const QList<Category> categories = {
    Category{
        u"bookkeeping"_s,
        {Product{u"bk-1"_s, u"From ₪350"_s}, Product{u"bk-2"_s, u"From ₪180"_s}, Product{u"bk-3"_s, u"From ₪600"_s}}},
    Category{u"tax"_s, {Product{u"tx-1"_s, u"From ₪500"_s}, Product{u"tx-2"_s, u"From ₪250"_s}}},
    Category{u"reports"_s, {Product{u"rp-1"_s, u"From ₪200"_s}, Product{u"rp-2"_s, u"From ₪200"_s}}},
    Category{u"advisory"_s, {Product{u"ad-1"_s, u"From ₪150"_s}, Product{u"ad-2"_s, u"From ₪150"_s}}},
};

// Category titles.
const I18n::CatalogTable I18n::cats = {
    {u"bookkeeping"_s, {{u"en"_s, u"Bookkeeping"_s}, {u"ar"_s, u"مسك الدفاتر"_s}, {u"he"_s, u"הנהלת חשבונות"_s}}},
    {u"tax"_s, {{u"en"_s, u"Tax"_s}, {u"ar"_s, u"الضرائب"_s}, {u"he"_s, u"מס"_s}}},
    {u"reports"_s, {{u"en"_s, u"Reports"_s}, {u"ar"_s, u"التقارير"_s}, {u"he"_s, u"דוחות"_s}}},
    {u"advisory"_s, {{u"en"_s, u"Advisory"_s}, {u"ar"_s, u"الاستشارات"_s}, {u"he"_s, u"ייעוץ"_s}}},
};

// Category subtitles.
const I18n::CatalogTable I18n::catSubs = {
    {u"bookkeeping"_s,
     {{u"en"_s, u"Monthly books and clean ledgers"_s},
      {u"ar"_s, u"دفاتر شهرية وسجلات نظيفة"_s},
      {u"he"_s, u"ספרים חודשיים ורישומים נקיים"_s}}},
    {u"tax"_s,
     {{u"en"_s, u"Filings and seasonal work"_s},
      {u"ar"_s, u"تقديمات وأعمال موسمية"_s},
      {u"he"_s, u"הגשות ועבודה עונתית"_s}}},
    {u"reports"_s,
     {{u"en"_s, u"Numbers you can actually read"_s},
      {u"ar"_s, u"أرقام تستطيع قراءتها"_s},
      {u"he"_s, u"מספרים שאפשר לקרוא"_s}}},
    {u"advisory"_s,
     {{u"en"_s, u"Short reviews before big decisions"_s},
      {u"ar"_s, u"مراجعات قصيرة قبل القرارات الكبيرة"_s},
      {u"he"_s, u"סקירות קצרות לפני החלטות גדולות"_s}}},
};

// Product names.
const I18n::CatalogTable I18n::items = {
    {u"bk-1"_s, {{u"en"_s, u"Monthly books"_s}, {u"ar"_s, u"دفاتر شهرية"_s}, {u"he"_s, u"ספרים חודשיים"_s}}},
    {u"bk-2"_s, {{u"en"_s, u"Bank reconciliation"_s}, {u"ar"_s, u"مطابقة البنوك"_s}, {u"he"_s, u"התאמת בנק"_s}}},
    {u"bk-3"_s, {{u"en"_s, u"Catch-up pack"_s}, {u"ar"_s, u"باقة اللحاق"_s}, {u"he"_s, u"חבילת השלמה"_s}}},
    {u"tx-1"_s, {{u"en"_s, u"Annual filing"_s}, {u"ar"_s, u"تقديم سنوي"_s}, {u"he"_s, u"הגשה שנתית"_s}}},
    {u"tx-2"_s, {{u"en"_s, u"VAT / sales tax"_s}, {u"ar"_s, u"ضريبة القيمة المضافة"_s}, {u"he"_s, u"מע״מ"_s}}},
    {u"rp-1"_s, {{u"en"_s, u"Profit & loss"_s}, {u"ar"_s, u"أرباح وخسائر"_s}, {u"he"_s, u"רווח והפסד"_s}}},
    {u"rp-2"_s, {{u"en"_s, u"Cash flow"_s}, {u"ar"_s, u"تدفق نقدي"_s}, {u"he"_s, u"תזרים מזומנים"_s}}},
    {u"ad-1"_s, {{u"en"_s, u"Pricing check-in"_s}, {u"ar"_s, u"مراجعة الأسعار"_s}, {u"he"_s, u"בדיקת מחירים"_s}}},
    {u"ad-2"_s, {{u"en"_s, u"Expense review"_s}, {u"ar"_s, u"مراجعة المصاريف"_s}, {u"he"_s, u"סקירת הוצאות"_s}}},
};

// Product detail lines.
const I18n::CatalogTable I18n::itemDetails = {
    {u"bk-1"_s,
     {{u"en"_s, u"Categorize and reconcile every month."_s},
      {u"ar"_s, u"تصنيف ومطابقة كل شهر."_s},
      {u"he"_s, u"סיווג והתאמה בכל חודש."_s}}},
    {u"bk-2"_s,
     {{u"en"_s, u"Match banks so nothing is missing."_s},
      {u"ar"_s, u"مطابقة البنوك حتى لا يضيع شيء."_s},
      {u"he"_s, u"התאמת בנקים כדי שכלום לא יחסר."_s}}},
    {u"bk-3"_s,
     {{u"en"_s, u"Bring old records up to date."_s},
      {u"ar"_s, u"تحديث السجلات القديمة."_s},
      {u"he"_s, u"עדכון רישומים ישנים."_s}}},
    {u"tx-1"_s,
     {{u"en"_s, u"Organized year-end tax prep."_s},
      {u"ar"_s, u"تجهيز ضرائب منظم لنهاية السنة."_s},
      {u"he"_s, u"הכנת מס מסודר לסוף השנה."_s}}},
    {u"tx-2"_s,
     {{u"en"_s, u"Keep VAT reports on time."_s},
      {u"ar"_s, u"إبقاء تقارير الضريبة في موعدها."_s},
      {u"he"_s, u"לשמור על דוחות המס בזמן."_s}}},
    {u"rp-1"_s,
     {{u"en"_s, u"Simple P&L for the month."_s},
      {u"ar"_s, u"قائمة أرباح وخسائر بسيطة للشهر."_s},
      {u"he"_s, u"דוח רווח והפסד פשוט לחודש."_s}}},
    {u"rp-2"_s,
     {{u"en"_s, u"See where the money is going."_s},
      {u"ar"_s, u"اعرف إلى أين تذهب الأموال."_s},
      {u"he"_s, u"לראות לאן הכסף הולך."_s}}},
    {u"ad-1"_s,
     {{u"en"_s, u"A short review of prices and costs."_s},
      {u"ar"_s, u"مراجعة قصيرة للأسعار والتكاليف."_s},
      {u"he"_s, u"סקירה קצרה של מחירים ועלויות."_s}}},
    {u"ad-2"_s,
     {{u"en"_s, u"Find leaks before the next hire."_s},
      {u"ar"_s, u"اكتشاف التسريب قبل التوظيف التالي."_s},
      {u"he"_s, u"למצוא דליפות לפני הגיוס הבא."_s}}},
};

// Shared by the four lookups below. An unknown id returns `missing`. A known id returns the text
// for the current language code `lang`, else the English one.
QString I18n::catalogText(const CatalogTable& table, const QString& id, const QString& missing) const {
  const auto entry = table.constFind(id);
  // `missing` is chosen by each caller: the id itself for titles and names, the empty text for
  // subtitles and details.
  if (entry == table.constEnd()) return missing;
  // The code itself picks the text; any code the entry lacks reads English.
  if (const auto text = entry->constFind(lang); text != entry->constEnd()) return *text;
  // Example: catTitle("tax") with `lang` "he" finds the Hebrew entry; with a code the entry lacks,
  // such as "fr", it returns "Tax".
  return entry->value(u"en"_s);
}

// An unknown category still shows something: catTitle("payroll") returns "payroll".
QString I18n::catTitle(const QString& id) const { return catalogText(cats, id, id); }
// Unknown categories get no subtitle line text.
QString I18n::catSub(const QString& id) const { return catalogText(catSubs, id, QString()); }
// Like catTitle, an unknown product id shows as itself.
QString I18n::itemName(const QString& id) const { return catalogText(items, id, id); }
// Unknown products get an empty detail text.
QString I18n::itemDetail(const QString& id) const { return catalogText(itemDetails, id, QString()); }

}  // namespace orvessa
