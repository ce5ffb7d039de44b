// The service catalogue: its structure, and every text of its four lookups in the three
// languages, with the fallbacks for other language codes and for ids it does not hold.

#include <QTest>

#include "app/catalog.h"
#include "app/i18n.h"

using namespace Qt::StringLiterals;
using orvessa::I18n;

namespace {

// Any kind other than the three named ones falls through to itemDetail, so a misspelt kind column
// in texts_data quietly tests the detail text.
QString lookup(const I18n& i18n, const QString& kind, const QString& id) {
  if (kind == QLatin1String("catTitle")) return i18n.catTitle(id);
  if (kind == QLatin1String("catSub")) return i18n.catSub(id);
  if (kind == QLatin1String("itemName")) return i18n.itemName(id);
  return i18n.itemDetail(id);
}

// The arguments follow the column order declared in texts_data: lang, kind, id, expected. The row
// name joins the first three with spaces, so the empty language code gives a name that starts with
// a space.
void row(QStringView lang, QStringView kind, QStringView id, QStringView expected) {
  QTest::addRow("%s %s %s", qPrintable(lang.toString()), qPrintable(kind.toString()), qPrintable(id.toString()))
      << lang.toString() << kind.toString() << id.toString() << expected.toString();
}

}  // namespace

// Runs under QTEST_APPLESS_MAIN. The checks only read the static catalogue and I18n lookups, so no
// application object or event loop is needed.
class TestCatalog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void structure();
  void texts_data();
  void texts();
};

// Compares categories and their products by position. An added, removed or reordered category or
// product fails, not just a changed price.
void TestCatalog::structure() {
  using Ids = QList<std::pair<QString, QString>>;
  const QList<std::pair<QString, Ids>> expected = {
      {u"bookkeeping"_s, {{u"bk-1"_s, u"From ₪350"_s}, {u"bk-2"_s, u"From ₪180"_s}, {u"bk-3"_s, u"From ₪600"_s}}},
      {u"tax"_s, {{u"tx-1"_s, u"From ₪500"_s}, {u"tx-2"_s, u"From ₪250"_s}}},
      {u"reports"_s, {{u"rp-1"_s, u"From ₪200"_s}, {u"rp-2"_s, u"From ₪200"_s}}},
      {u"advisory"_s, {{u"ad-1"_s, u"From ₪150"_s}, {u"ad-2"_s, u"From ₪150"_s}}},
  };
  // The size check comes first so that categories[i] in the loop never indexes past the end of a
  // shorter catalogue.
  QCOMPARE(orvessa::categories.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    const orvessa::Category& category = orvessa::categories[i];
    QCOMPARE(category.id, expected[i].first);
    Ids products;
    // Flattens each product to an (id, price) pair, so one QCOMPARE covers the product order, the
    // ids and the prices together.
    for (const orvessa::Product& product : category.products) products.append({product.id, product.price});
    QCOMPARE(products, expected[i].second);
  }
}

// The table covers every category and product text in each of en, ar and he, then the fallback
// rows. A text added to the catalogue needs three new rows here, one per language.
void TestCatalog::texts_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("expected");
  row(u"en", u"catTitle", u"bookkeeping", u"Bookkeeping");
  row(u"en", u"catSub", u"bookkeeping", u"Monthly books and clean ledgers");
  row(u"ar", u"catTitle", u"bookkeeping", u"مسك الدفاتر");
  row(u"ar", u"catSub", u"bookkeeping", u"دفاتر شهرية وسجلات نظيفة");
  row(u"he", u"catTitle", u"bookkeeping", u"הנהלת חשבונות");
  row(u"he", u"catSub", u"bookkeeping", u"ספרים חודשיים ורישומים נקיים");
  row(u"en", u"catTitle", u"tax", u"Tax");
  row(u"en", u"catSub", u"tax", u"Filings and seasonal work");
  row(u"ar", u"catTitle", u"tax", u"الضرائب");
  row(u"ar", u"catSub", u"tax", u"تقديمات وأعمال موسمية");
  row(u"he", u"catTitle", u"tax", u"מס");
  row(u"he", u"catSub", u"tax", u"הגשות ועבודה עונתית");
  row(u"en", u"catTitle", u"reports", u"Reports");
  row(u"en", u"catSub", u"reports", u"Numbers you can actually read");
  row(u"ar", u"catTitle", u"reports", u"التقارير");
  row(u"ar", u"catSub", u"reports", u"أرقام تستطيع قراءتها");
  row(u"he", u"catTitle", u"reports", u"דוחות");
  row(u"he", u"catSub", u"reports", u"מספרים שאפשר לקרוא");
  row(u"en", u"catTitle", u"advisory", u"Advisory");
  row(u"en", u"catSub", u"advisory", u"Short reviews before big decisions");
  row(u"ar", u"catTitle", u"advisory", u"الاستشارات");
  row(u"ar", u"catSub", u"advisory", u"مراجعات قصيرة قبل القرارات الكبيرة");
  row(u"he", u"catTitle", u"advisory", u"ייעוץ");
  row(u"he", u"catSub", u"advisory", u"סקירות קצרות לפני החלטות גדולות");
  row(u"en", u"itemName", u"bk-1", u"Monthly books");
  row(u"en", u"itemDetail", u"bk-1", u"Categorize and reconcile every month.");
  row(u"ar", u"itemName", u"bk-1", u"دفاتر شهرية");
  row(u"ar", u"itemDetail", u"bk-1", u"تصنيف ومطابقة كل شهر.");
  row(u"he", u"itemName", u"bk-1", u"ספרים חודשיים");
  row(u"he", u"itemDetail", u"bk-1", u"סיווג והתאמה בכל חודש.");
  row(u"en", u"itemName", u"bk-2", u"Bank reconciliation");
  row(u"en", u"itemDetail", u"bk-2", u"Match banks so nothing is missing.");
  row(u"ar", u"itemName", u"bk-2", u"مطابقة البنوك");
  row(u"ar", u"itemDetail", u"bk-2", u"مطابقة البنوك حتى لا يضيع شيء.");
  row(u"he", u"itemName", u"bk-2", u"התאמת בנק");
  row(u"he", u"itemDetail", u"bk-2", u"התאמת בנקים כדי שכלום לא יחסר.");
  row(u"en", u"itemName", u"bk-3", u"Catch-up pack");
  row(u"en", u"itemDetail", u"bk-3", u"Bring old records up to date.");
  row(u"ar", u"itemName", u"bk-3", u"باقة اللحاق");
  row(u"ar", u"itemDetail", u"bk-3", u"تحديث السجلات القديمة.");
  row(u"he", u"itemName", u"bk-3", u"חבילת השלמה");
  row(u"he", u"itemDetail", u"bk-3", u"עדכון רישומים ישנים.");
  row(u"en", u"itemName", u"tx-1", u"Annual filing");
  row(u"en", u"itemDetail", u"tx-1", u"Organized year-end tax prep.");
  row(u"ar", u"itemName", u"tx-1", u"تقديم سنوي");
  row(u"ar", u"itemDetail", u"tx-1", u"تجهيز ضرائب منظم لنهاية السنة.");
  row(u"he", u"itemName", u"tx-1", u"הגשה שנתית");
  row(u"he", u"itemDetail", u"tx-1", u"הכנת מס מסודר לסוף השנה.");
  row(u"en", u"itemName", u"tx-2", u"VAT / sales tax");
  row(u"en", u"itemDetail", u"tx-2", u"Keep VAT reports on time.");
  row(u"ar", u"itemName", u"tx-2", u"ضريبة القيمة المضافة");
  row(u"ar", u"itemDetail", u"tx-2", u"إبقاء تقارير الضريبة في موعدها.");
  row(u"he", u"itemName", u"tx-2", u"מע״מ");
  row(u"he", u"itemDetail", u"tx-2", u"לשמור על דוחות המס בזמן.");
  row(u"en", u"itemName", u"rp-1", u"Profit & loss");
  row(u"en", u"itemDetail", u"rp-1", u"Simple P&L for the month.");
  row(u"ar", u"itemName", u"rp-1", u"أرباح وخسائر");
  row(u"ar", u"itemDetail", u"rp-1", u"قائمة أرباح وخسائر بسيطة للشهر.");
  row(u"he", u"itemName", u"rp-1", u"רווח והפסד");
  row(u"he", u"itemDetail", u"rp-1", u"דוח רווח והפסד פשוט לחודש.");
  row(u"en", u"itemName", u"rp-2", u"Cash flow");
  row(u"en", u"itemDetail", u"rp-2", u"See where the money is going.");
  row(u"ar", u"itemName", u"rp-2", u"تدفق نقدي");
  row(u"ar", u"itemDetail", u"rp-2", u"اعرف إلى أين تذهب الأموال.");
  row(u"he", u"itemName", u"rp-2", u"תזרים מזומנים");
  row(u"he", u"itemDetail", u"rp-2", u"לראות לאן הכסף הולך.");
  row(u"en", u"itemName", u"ad-1", u"Pricing check-in");
  row(u"en", u"itemDetail", u"ad-1", u"A short review of prices and costs.");
  row(u"ar", u"itemName", u"ad-1", u"مراجعة الأسعار");
  row(u"ar", u"itemDetail", u"ad-1", u"مراجعة قصيرة للأسعار والتكاليف.");
  row(u"he", u"itemName", u"ad-1", u"בדיקת מחירים");
  row(u"he", u"itemDetail", u"ad-1", u"סקירה קצרה של מחירים ועלויות.");
  row(u"en", u"itemName", u"ad-2", u"Expense review");
  row(u"en", u"itemDetail", u"ad-2", u"Find leaks before the next hire.");
  row(u"ar", u"itemName", u"ad-2", u"مراجعة المصاريف");
  row(u"ar", u"itemDetail", u"ad-2", u"اكتشاف التسريب قبل التوظيف التالي.");
  row(u"he", u"itemName", u"ad-2", u"סקירת הוצאות");
  row(u"he", u"itemDetail", u"ad-2", u"למצוא דליפות לפני הגיוס הבא.");
  // Any other code reads English; codes are compared exactly.
  row(u"fr", u"catTitle", u"tax", u"Tax");
  // An empty language code is not one of the three, so it takes the English branch.
  row(u"", u"itemName", u"tx-2", u"VAT / sales tax");
  // The upper-case codes show that matching is case-sensitive: "HE" and "AR" both read English.
  row(u"HE", u"itemName", u"tx-2", u"VAT / sales tax");
  row(u"AR", u"catSub", u"reports", u"Numbers you can actually read");
  // "iw" is not one of the three matched codes, so it reads English like any other.
  row(u"iw", u"itemDetail", u"rp-1", u"Simple P&L for the month.");
  // An id without an entry: the id as title and name, nothing as subtitle and detail.
  for (const QStringView lang : {u"en", u"ar", u"he", u"fr"}) {
    // The title-like lookups echo the id back, so "payroll" in every language, including the
    // fallback "fr", yields "payroll".
    row(lang, u"catTitle", u"payroll", u"payroll");
    // The subtitle-like lookups yield an empty string for an unknown id, never the id.
    row(lang, u"catSub", u"payroll", u"");
    row(lang, u"itemName", u"zz-9", u"zz-9");
    row(lang, u"itemDetail", u"zz-9", u"");
  }
  // A category id is no product id, and the other way round.
  row(u"en", u"itemName", u"tax", u"tax");
  // A product id given to a category lookup counts as unknown, so the subtitle comes back empty
  // rather than the product's detail.
  row(u"en", u"catSub", u"bk-1", u"");
}

// A fresh I18n is built from each row's code, so the language is the only state carried into the
// lookup.
void TestCatalog::texts() {
  QFETCH(QString, lang);
  QFETCH(QString, kind);
  QFETCH(QString, id);
  QFETCH(QString, expected);
  QCOMPARE(lookup(I18n(lang), kind, id), expected);
}

// No QCoreApplication is created, which holds only because no test here uses timers, signals or
// the event loop.
QTEST_APPLESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
