/*
 * Supplies the app's texts for one language code: three key-to-text tables plus I18n methods that
 * choose a table or a fixed phrase by language, and that map sign-in failure codes to texts. Every
 * language-dependent method goes through language(), which re-reads the stored code on each call,
 * so adding a language means adding a case to each switch over it. t() falls back from the chosen
 * table to English and then to the key itself. The failure-code methods compare codes exactly and
 * resolve them to keys through t(), so the language fallback applies to them as well.
 */
#include "app/i18n.h"

#include <initializer_list>
#include <utility>

namespace orvessa {

using namespace Qt::StringLiterals;

// Keys in the same order in all three tables, so a missing row stands out side by side.
const QHash<QString, QString> enTexts = {
    {u"splashTag"_s, u"Clear books. Live app."_s},
    {u"welcome"_s, u"Welcome"_s},
    {u"welcomeTitle"_s, u"Welcome to Orvessa"_s},
    {u"welcomeLead"_s, u"Clearer books. One place."_s},
    {u"welcomeStart"_s, u"Get started"_s},
    {u"loginTitle"_s, u"Sign in"_s},
    {u"registerTitle"_s, u"Create account"_s},
    {u"email"_s, u"Email"_s},
    {u"password"_s, u"Password"_s},
    {u"signIn"_s, u"Sign in"_s},
    {u"register"_s, u"Create account"_s},
    {u"needAccount"_s, u"Need an account? Register"_s},
    {u"haveAccount"_s, u"I already have an account"_s},
    {u"home"_s, u"Home"_s},
    {u"products"_s, u"Products"_s},
    {u"profile"_s, u"Profile"_s},
    {u"heroTitle"_s, u"Your products, on your phone."_s},
    {u"heroLead"_s, u"Signed in with Firebase. Your profile is saved online."_s},
    {u"featured"_s, u"Featured"_s},
    {u"settings"_s, u"Settings"_s},
    {u"settingsLead"_s, u"Language, appearance, and about the app"_s},
    {u"language"_s, u"Language"_s},
    {u"appearance"_s, u"Appearance"_s},
    {u"light"_s, u"Light"_s},
    {u"dark"_s, u"Dark"_s},
    {u"aboutApp"_s, u"About the app"_s},
    {u"aboutBody"_s, u"Orvessa 1.0 — Tavrel app with Firebase login. Profile data is saved online."_s},
    {u"backHome"_s, u"Back to Home"_s},
    {u"signOut"_s, u"Sign out"_s},
    {u"productsLead"_s, u"Tap a section to see what’s inside."_s},
    {u"requestService"_s, u"Request this service"_s},
    {u"profileLead"_s, u"Your personal details — saved online to the server."_s},
    {u"fullName"_s, u"Full name"_s},
    {u"phone"_s, u"Phone"_s},
    {u"birthday"_s, u"Date of birth"_s},
    {u"country"_s, u"Country"_s},
    {u"city"_s, u"City"_s},
    {u"address"_s, u"Full address"_s},
    {u"save"_s, u"Save"_s},
    {u"saved"_s, u"Saved."_s},
    {u"pickPhoto"_s, u"Change photo"_s},
    {u"uploading"_s, u"Saving…"_s},
    {u"homeKicker"_s, u"Orvessa"_s},
    {u"refresh"_s, u"Refresh"_s},
    {u"loginHint"_s, u"Enter email and a password of at least 6 characters."_s},
    {u"registerHint"_s, u"Fill in all the details to create an account."_s},
    {u"emailExists"_s, u"This email already has an account. Sign in."_s},
    {u"authWrong"_s,
     u"Email or password is wrong. If you created the account with Google, use Continue with Google."_s},
    {u"authEmail"_s, u"That email is not valid."_s},
    {u"authWeak"_s, u"Password must be at least 6 characters."_s},
    {u"authDisabled"_s, u"This account is disabled."_s},
    {u"authBusy"_s, u"Too many tries. Wait a moment and try again."_s},
    {u"authNetwork"_s, u"No connection. Check the internet and try again."_s},
    {u"authFailed"_s, u"Could not sign in. Try again."_s},
    {u"googleSignIn"_s, u"Continue with Google"_s},
    {u"orContinue"_s, u"or with email"_s},
    {u"googleError"_s, u"Could not sign in with Google. Try again."_s},
    {u"photoTooLarge"_s, u"Photo is too large. Pick a smaller image."_s},
    {u"updateBanner"_s, u"A new version of the app is available"_s},
    {u"updateAction"_s, u"Update"_s},
    {u"updatePushTitle"_s, u"New version of the app"_s},
    {u"updatePushBody"_s, u"A new update is ready. Tap to open the app and update."_s},
    {u"admin"_s, u"Admin"_s},
    {u"adminLead"_s, u"Enter the 6-digit code from your authenticator app."_s},
    {u"adminScan"_s, u"Scan this QR in Google Authenticator, then enter the code."_s},
    {u"adminCode"_s, u"Authentication code"_s},
    {u"adminVerify"_s, u"Verify"_s},
    {u"adminWrongCode"_s, u"That code is wrong. Try again."_s},
    {u"adminLoadFail"_s, u"Could not open the admin page."_s},
    {u"adminUsers"_s, u"Customers"_s},
    {u"adminEmpty"_s, u"No customers yet."_s},
    {u"adminUid"_s, u"User ID"_s},
    {u"adminProvider"_s, u"Sign-in method"_s},
    {u"adminProviderPassword"_s, u"Email and password"_s},
    {u"adminProviderGoogle"_s, u"Google"_s},
    {u"adminCreated"_s, u"Created"_s},
    {u"adminLastLogin"_s, u"Last login"_s},
    {u"adminUpdated"_s, u"Last update"_s},
    {u"adminHasPhoto"_s, u"Photo: yes"_s},
    {u"adminNoPhoto"_s, u"Photo: no"_s},
};

// Arabic texts; any key this table lacks is read from enTexts by t(), so a gap shows up as English
// on screen rather than as a missing text.
const QHash<QString, QString> arTexts = {
    {u"splashTag"_s, u"دفاتر واضحة. تطبيق مباشر."_s},
    {u"welcome"_s, u"أهلاً بك"_s},
    {u"welcomeTitle"_s, u"أهلاً بك في أورفيسا"_s},
    {u"welcomeLead"_s, u"دفاتر أوضح. بمكان واحد."_s},
    {u"welcomeStart"_s, u"يلّا نبدأ"_s},
    {u"loginTitle"_s, u"تسجيل الدخول"_s},
    {u"registerTitle"_s, u"إنشاء حساب"_s},
    {u"email"_s, u"الإيميل"_s},
    {u"password"_s, u"كلمة المرور"_s},
    {u"signIn"_s, u"دخول"_s},
    {u"register"_s, u"إنشاء حساب"_s},
    {u"needAccount"_s, u"ما عندك حساب؟ سجّل"_s},
    {u"haveAccount"_s, u"عندي حساب من قبل"_s},
    {u"home"_s, u"الرئيسية"_s},
    {u"products"_s, u"المنتجات"_s},
    {u"profile"_s, u"البروفايل"_s},
    {u"heroTitle"_s, u"منتجاتك، على تلفونك."_s},
    {u"heroLead"_s, u"دخول عبر فايربيس. بروفايلك ينحفظ أونلاين."_s},
    {u"featured"_s, u"مختارات"_s},
    {u"settings"_s, u"الإعدادات"_s},
    {u"settingsLead"_s, u"اللغة، المظهر، وعن التطبيق"_s},
    {u"language"_s, u"اللغة"_s},
    {u"appearance"_s, u"المظهر"_s},
    {u"light"_s, u"فاتح"_s},
    {u"dark"_s, u"داكن"_s},
    {u"aboutApp"_s, u"عن التطبيق"_s},
    {u"aboutBody"_s, u"أورفيسا 1.0 — تطبيق تافريل مع تسجيل فايربيس. بيانات البروفايل تُحفظ أونلاين."_s},
    {u"backHome"_s, u"رجوع للرئيسية"_s},
    {u"signOut"_s, u"تسجيل الخروج"_s},
    {u"productsLead"_s, u"اضغط على قسم لتشوف شو فيه."_s},
    {u"requestService"_s, u"اطلب هذه الخدمة"_s},
    {u"profileLead"_s, u"بياناتك الشخصية — تنحفظ أونلاين على السيرفر."_s},
    {u"fullName"_s, u"الاسم الكامل"_s},
    {u"phone"_s, u"الهاتف"_s},
    {u"birthday"_s, u"تاريخ الميلاد"_s},
    {u"country"_s, u"الدولة"_s},
    {u"city"_s, u"المدينة"_s},
    {u"address"_s, u"العنوان الكامل"_s},
    {u"save"_s, u"حفظ"_s},
    {u"saved"_s, u"انحفظ."_s},
    {u"pickPhoto"_s, u"غيّر الصورة"_s},
    {u"uploading"_s, u"جاري الحفظ…"_s},
    {u"homeKicker"_s, u"أورفيسا"_s},
    {u"refresh"_s, u"تحديث"_s},
    {u"loginHint"_s, u"أدخل البريد وكلمة مرور من 6 أحرف على الأقل."_s},
    {u"registerHint"_s, u"عبّي كل البيانات لتنشئ حساب."_s},
    {u"emailExists"_s, u"هذا الإيميل عليه حساب من قبل. سجّل دخول."_s},
    {u"authWrong"_s, u"الإيميل أو كلمة المرور غلط. إذا الحساب من Google، ادخل من المتابعة عبر Google."_s},
    {u"authEmail"_s, u"هذا الإيميل مش صحيح."_s},
    {u"authWeak"_s, u"كلمة المرور قصيرة. 6 أحرف على الأقل."_s},
    {u"authDisabled"_s, u"هذا الحساب موقوف."_s},
    {u"authBusy"_s, u"محاولات كثيرة. استنّى شوي وجرّب مرة ثانية."_s},
    {u"authNetwork"_s, u"ما في اتصال. تأكد من الإنترنت وجرّب مرة ثانية."_s},
    {u"authFailed"_s, u"ما قدرنا ندخل. جرّب مرة ثانية."_s},
    {u"googleSignIn"_s, u"المتابعة عبر Google"_s},
    {u"orContinue"_s, u"أو بالإيميل"_s},
    {u"googleError"_s, u"ما قدرنا ندخل بحساب Google. جرّب مرة ثانية."_s},
    {u"photoTooLarge"_s, u"الصورة كبيرة كثير. اختار صورة أصغر."_s},
    {u"updateBanner"_s, u"في نسخة جديدة من التطبيق"_s},
    {u"updateAction"_s, u"حدّث"_s},
    {u"updatePushTitle"_s, u"نسخة جديدة من التطبيق"_s},
    {u"updatePushBody"_s, u"في تحديث جديد جاهز. اضغط لتفتح التطبيق وتحدّثه."_s},
    {u"admin"_s, u"الإدارة"_s},
    {u"adminLead"_s, u"أدخل الرمز من 6 أرقام من تطبيق المصادقة."_s},
    {u"adminScan"_s, u"امسح هذا الرمز في Google Authenticator، بعدين أدخل الرقم."_s},
    {u"adminCode"_s, u"رمز المصادقة"_s},
    {u"adminVerify"_s, u"تحقّق"_s},
    {u"adminWrongCode"_s, u"الرمز غلط. جرّب مرة ثانية."_s},
    {u"adminLoadFail"_s, u"ما قدرنا نفتح صفحة الإدارة."_s},
    {u"adminUsers"_s, u"العملاء"_s},
    {u"adminEmpty"_s, u"ما في عملاء لسّا."_s},
    {u"adminUid"_s, u"معرّف المستخدم"_s},
    {u"adminProvider"_s, u"طريقة الدخول"_s},
    {u"adminProviderPassword"_s, u"الإيميل وكلمة المرور"_s},
    {u"adminProviderGoogle"_s, u"حساب جوجل"_s},
    {u"adminCreated"_s, u"تاريخ الإنشاء"_s},
    {u"adminLastLogin"_s, u"آخر دخول"_s},
    {u"adminUpdated"_s, u"آخر تحديث"_s},
    {u"adminHasPhoto"_s, u"الصورة: نعم"_s},
    {u"adminNoPhoto"_s, u"الصورة: لا"_s},
};

// Hebrew texts; the same fallback to enTexts through t() applies to any key missing here.
const QHash<QString, QString> heTexts = {
    {u"splashTag"_s, u"ספרים ברורים. אפליקציה חיה."_s},
    {u"welcome"_s, u"ברוכים הבאים"_s},
    {u"welcomeTitle"_s, u"ברוכים הבאים לאורבסה"_s},
    {u"welcomeLead"_s, u"ספרים ברורים יותר. במקום אחד."_s},
    {u"welcomeStart"_s, u"בואו נתחיל"_s},
    {u"loginTitle"_s, u"התחברות"_s},
    {u"registerTitle"_s, u"יצירת חשבון"_s},
    {u"email"_s, u"אימייל"_s},
    {u"password"_s, u"סיסמה"_s},
    {u"signIn"_s, u"התחברו"_s},
    {u"register"_s, u"צרו חשבון"_s},
    {u"needAccount"_s, u"אין לכם חשבון? הירשמו"_s},
    {u"haveAccount"_s, u"כבר יש לי חשבון"_s},
    {u"home"_s, u"בית"_s},
    {u"products"_s, u"מוצרים"_s},
    {u"profile"_s, u"פרופיל"_s},
    {u"heroTitle"_s, u"המוצרים שלכם, בטלפון שלכם."_s},
    {u"heroLead"_s, u"כניסה עם Firebase. הפרופיל נשמר אונליין."_s},
    {u"featured"_s, u"מומלצים"_s},
    {u"settings"_s, u"הגדרות"_s},
    {u"settingsLead"_s, u"שפה, מראה ומידע על האפליקציה"_s},
    {u"language"_s, u"שפה"_s},
    {u"appearance"_s, u"מראה"_s},
    {u"light"_s, u"בהיר"_s},
    {u"dark"_s, u"כהה"_s},
    {u"aboutApp"_s, u"על האפליקציה"_s},
    {u"aboutBody"_s, u"אורבסה 1.0 — אפליקציית Tavrel עם התחברות Firebase. הפרופיל נשמר אונליין."_s},
    {u"backHome"_s, u"חזרה לדף הבית"_s},
    {u"signOut"_s, u"התנתקו"_s},
    {u"productsLead"_s, u"הקישו על קטגוריה כדי לראות מה יש בה."_s},
    {u"requestService"_s, u"בקשו את השירות הזה"_s},
    {u"profileLead"_s, u"הפרטים האישיים שלכם — נשמרים אונליין בשרת."_s},
    {u"fullName"_s, u"שם מלא"_s},
    {u"phone"_s, u"טלפון"_s},
    {u"birthday"_s, u"תאריך לידה"_s},
    {u"country"_s, u"מדינה"_s},
    {u"city"_s, u"עיר"_s},
    {u"address"_s, u"כתובת מלאה"_s},
    {u"save"_s, u"שמרו"_s},
    {u"saved"_s, u"נשמר."_s},
    {u"pickPhoto"_s, u"החליפו תמונה"_s},
    {u"uploading"_s, u"שומר…"_s},
    {u"homeKicker"_s, u"אורבסה"_s},
    {u"refresh"_s, u"רעננו"_s},
    {u"loginHint"_s, u"הזינו אימייל וסיסמה של לפחות 6 תווים."_s},
    {u"registerHint"_s, u"מלאו את כל הפרטים כדי ליצור חשבון."_s},
    {u"emailExists"_s, u"לאימייל הזה כבר יש חשבון. התחברו."_s},
    {u"authWrong"_s, u"אימייל או סיסמה שגויים. אם נרשמתם עם Google, היכנסו עם Google."_s},
    {u"authEmail"_s, u"כתובת האימייל לא תקינה."_s},
    {u"authWeak"_s, u"הסיסמה קצרה. לפחות 6 תווים."_s},
    {u"authDisabled"_s, u"החשבון הזה מושבת."_s},
    {u"authBusy"_s, u"יותר מדי ניסיונות. חכו רגע ונסו שוב."_s},
    {u"authNetwork"_s, u"אין חיבור. בדקו את האינטרנט ונסו שוב."_s},
    {u"authFailed"_s, u"לא הצלחנו להיכנס. נסו שוב."_s},
    {u"googleSignIn"_s, u"המשיכו עם Google"_s},
    {u"orContinue"_s, u"או עם אימייל"_s},
    {u"googleError"_s, u"לא הצלחנו להיכנס עם Google. נסו שוב."_s},
    {u"photoTooLarge"_s, u"התמונה גדולה מדי. בחרו תמונה קטנה יותר."_s},
    {u"updateBanner"_s, u"יש גרסה חדשה של האפליקציה"_s},
    {u"updateAction"_s, u"עדכנו"_s},
    {u"updatePushTitle"_s, u"גרסה חדשה של האפליקציה"_s},
    {u"updatePushBody"_s, u"עדכון חדש מוכן. הקישו כדי לפתוח את האפליקציה ולעדכן."_s},
    {u"admin"_s, u"ניהול"_s},
    {u"adminLead"_s, u"הזינו את הקוד בן 6 הספרות מאפליקציית האימות."_s},
    {u"adminScan"_s, u"סרקו את הקוד ב-Google Authenticator ואז הזינו את המספר."_s},
    {u"adminCode"_s, u"קוד אימות"_s},
    {u"adminVerify"_s, u"אמתו"_s},
    {u"adminWrongCode"_s, u"הקוד שגוי. נסו שוב."_s},
    {u"adminLoadFail"_s, u"לא הצלחנו לפתוח את דף הניהול."_s},
    {u"adminUsers"_s, u"לקוחות"_s},
    {u"adminEmpty"_s, u"אין עדיין לקוחות."_s},
    {u"adminUid"_s, u"מזהה משתמש"_s},
    {u"adminProvider"_s, u"שיטת התחברות"_s},
    {u"adminProviderPassword"_s, u"אימייל וסיסמה"_s},
    {u"adminProviderGoogle"_s, u"גוגל"_s},
    {u"adminCreated"_s, u"נוצר"_s},
    {u"adminLastLogin"_s, u"כניסה אחרונה"_s},
    {u"adminUpdated"_s, u"עדכון אחרון"_s},
    {u"adminHasPhoto"_s, u"תמונה: כן"_s},
    {u"adminNoPhoto"_s, u"תמונה: לא"_s},
};

namespace {

// Linear scan with exact, case-sensitive comparison, returning on the first match; an empty list
// gives false. For example "canceled" matches {"canceled"} but not {"cancelled"}.
bool isOneOf(QStringView code, std::initializer_list<QStringView> codes) {
  for (QStringView candidate : codes) {
    if (code == candidate) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Keeps the code exactly as given with no normalising, so "AR" or "ar-SA" is stored unchanged and
// later reads as English through language().
I18n::I18n(QString lang) : lang(std::move(lang)) {}

// Recomputed from lang on every call with exact comparison: "ar" gives arabic, "he" gives hebrew,
// and anything else, including "ar-EG" or an empty code, gives english.
I18n::Language I18n::language() const {
  if (lang == u"ar") {
    return Language::arabic;
  }
  if (lang == u"he") {
    return Language::hebrew;
  }
  return Language::english;
}

// Returns an owned copy of the phrase for the current language, so the views only need to stay
// valid during the call. English breaks out of the switch and shares the final return.
QString I18n::pick(QStringView english, QStringView arabic, QStringView hebrew) const {
  switch (language()) {
    case Language::arabic:
      return arabic.toString();
    case Language::hebrew:
      return hebrew.toString();
    case Language::english:
      break;
  }
  return english.toString();
}

// The table pointer starts at English and only the Arabic and Hebrew cases move it. The lookup
// order is the language's table, then English, then the key itself. Example: in Hebrew, "welcome"
// is found in heTexts; an unknown key "promo" is missing from both heTexts and enTexts, so "promo"
// is returned. For English, the second lookup repeats the first and finds nothing new.
QString I18n::t(const QString& key) const {
  const QHash<QString, QString>* table = &enTexts;
  switch (language()) {
    case Language::arabic:
      table = &arTexts;
      break;
    case Language::hebrew:
      table = &heTexts;
      break;
    case Language::english:
      break;
  }
  // constFind with an explicit end check tells an absent key apart from a present one, so only a
  // truly missing key falls through to the next step.
  if (const auto found = table->constFind(key); found != table->constEnd()) {
    return *found;
  }
  if (const auto found = enTexts.constFind(key); found != enTexts.constEnd()) {
    return *found;
  }
  return key;
}

// Every non-English result of language() is Arabic or Hebrew, so an unrecognised code is laid out
// left to right.
bool I18n::isRtl() const { return language() != Language::english; }

// Arabic and Hebrew are given as a language only, so QLocale picks its default territory for them.
// English and every unrecognised code get the United Kingdom locale.
QLocale I18n::dateLocale() const {
  switch (language()) {
    case Language::arabic:
      return QLocale(QLocale::Arabic);
    case Language::hebrew:
      return QLocale(QLocale::Hebrew);
    case Language::english:
      break;
  }
  return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// Each greeting phrase ends in a space, so the name follows directly: English with "Sam" gives
// "Welcome, Sam". An empty name leaves only the greeting and its trailing space.
QString I18n::helloName(const QString& name) const { return pick(u"Welcome, ", u"أهلاً وسهلاً ", u"שלום ") + name; }

// Example: n = 1200 gives "1200 products" in English, and the same digits followed by the Arabic
// or Hebrew word in those languages. n = 1 still takes the plural word.
QString I18n::productsCount(qsizetype n) const {
  // QString::number never groups digits and always writes Western digits, whatever the locale.
  return QString::number(n) + pick(u" products", u" منتجات", u" מוצרים");
}

// The service text is appended unchanged after the language's request phrase; no quoting or URL
// encoding happens here.
QString I18n::whatsappMsg(const QString& service) const {
  return pick(u"Hello Orvessa, I would like to request this service: ", u"مرحبا أورفيسا، أريد طلب هذه الخدمة: ",
              u"שלום אורבסה, ברצוני לבקש את השירות: ") +
         service;
}

// Always returns a translated text, never the raw code, because every key used below exists in
// enTexts and any unmatched code ends at "authFailed".
QString I18n::authError(QStringView code) const {
  // The first group holding the code wins; the codes are the sign-in service's, compared exactly.
  if (isOneOf(code, {u"invalid-credential", u"wrong-password", u"user-not-found", u"INVALID_LOGIN_CREDENTIALS"})) {
    // Both the lower-case short codes and the upper-case credential code lead to the same text;
    // since matching is case-sensitive, each spelling must be listed on its own.
    return t(u"authWrong"_s);
  }
  if (code == u"invalid-email") {
    return t(u"authEmail"_s);
  }
  // These three codes mean the email already belongs to an account, for example one created with
  // another provider; all of them show the "sign in instead" text.
  if (isOneOf(code,
              {u"email-already-in-use", u"account-exists-with-different-credential", u"credential-already-in-use"})) {
    return t(u"emailExists"_s);
  }
  if (code == u"weak-password") {
    return t(u"authWeak"_s);
  }
  if (code == u"user-disabled") {
    return t(u"authDisabled"_s);
  }
  if (code == u"too-many-requests") {
    return t(u"authBusy"_s);
  }
  if (code == u"network-request-failed") {
    return t(u"authNetwork"_s);
  }
  // Every code not listed above, including an empty or unknown one, ends here.
  return t(u"authFailed"_s);
}

// Three outcomes: account-clash codes give the same text as the email flow, cancellation codes
// give an empty result that the caller shows as nothing, and everything else gives the generic
// Google failure text.
QString I18n::googleAuthError(QStringView code) const {
  if (isOneOf(code,
              {u"account-exists-with-different-credential", u"email-already-in-use", u"credential-already-in-use"})) {
    // Delegating to authError keeps the clash wording in one place; for these codes it always
    // resolves to "emailExists".
    return authError(code);
  }
  // A cancelled or timed-out sign-in is the user's own choice: nothing to show.
  if (isOneOf(code, {u"popup-closed-by-user", u"canceled", u"web-context-cancelled", u"sign_in_canceled",
                     u"cancelled-popup-request"})) {
    return QString();
  }
  // Any other Google failure, including an empty code, gets the generic text.
  return t(u"googleError"_s);
}

}  // namespace orvessa
