#pragma once
// The app's texts in English, Arabic and Hebrew. Texts are kept in logical order; the layout
// direction comes from isRtl(), never from the texts themselves.

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace orvessa {

// Translation key to text, one table per language, all with the same keys. English is also
// the fallback of the other two.
extern const QHash<QString, QString> enTexts;
extern const QHash<QString, QString> arTexts;
extern const QHash<QString, QString> heTexts;

// The texts of one language code. Only "ar" and "he" (exactly, case-sensitive) select Arabic
// and Hebrew; every other code reads as English.
class I18n {
 public:
  explicit I18n(QString lang);

  // The code this value was made for, unchanged.
  const QString lang;

  // The text of a translation key; the English text when the language lacks it, else the key.
  QString t(const QString& key) const;
  // True for the right-to-left languages, Arabic and Hebrew.
  bool isRtl() const;
  // The locale for dates: Arabic, Hebrew, else British English.
  QLocale dateLocale() const;

  // The Profile page greeting for a name.
  QString helloName(const QString& name) const;
  // "<n> products", with Western digits and no singular form.
  QString productsCount(qsizetype n) const;
  // The chat message that requests the named service.
  QString whatsappMsg(const QString& service) const;

  // The text for a failure code of the cloud sign-in service.
  QString authError(QStringView code) const;
  // The text for a failure code of the Google sign-in; empty when the user cancelled.
  QString googleAuthError(QStringView code) const;

  // The catalogue's texts by category or product id (defined with the catalogue, catalog.cpp).
  // A language the entry lacks reads English; an id without an entry gives the id itself as
  // title and name, and the empty text as subtitle and detail.
  QString catTitle(const QString& id) const;
  QString catSub(const QString& id) const;
  QString itemName(const QString& id) const;
  QString itemDetail(const QString& id) const;

  // Id to language code ("en", "ar", "he") to text: category titles and subtitles, product
  // names and detail lines.
  using CatalogTable = QHash<QString, QHash<QString, QString>>;
  static const CatalogTable cats;
  static const CatalogTable catSubs;
  static const CatalogTable items;
  static const CatalogTable itemDetails;

 private:
  enum class Language { english, arabic, hebrew };
  Language language() const;
  // One of three fixed pieces, by language.
  QString pick(QStringView english, QStringView arabic, QStringView hebrew) const;
  // The text of `id` in `table` for this language, else its English text, else `missing`.
  QString catalogText(const CatalogTable& table, const QString& id, const QString& missing) const;
};

}  // namespace orvessa
