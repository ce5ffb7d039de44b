// Fills a local cloud with customer documents for the console benchmark: each customer signs in
// with its own (unsigned, local-only) Google credential and writes its own users/{uid}, as the
// access rules require. Requests run a few at a time over the REST interfaces.
//
//   orvessa_bench_seed_users HOST PROJECT COUNT [PHOTOS] [BAD]
//     HOST     "127.0.0.1:PORT" of localcloud (identity and documents)
//     COUNT    customers with ordinary profiles
//     PHOTOS   of them, how many carry a photo of about 1 MB in base64 (default 0)
//     BAD      further documents with fields of the wrong kinds and huge texts (default 0)

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>

#include "support/google_token.h"

namespace {

// The count of customers worked on at once: start() opens this many chains, and each chain signs
// in one customer, writes its document, then takes the next index.
constexpr int kInFlight = 16;

QJsonObject text(const QString& value) { return {{QStringLiteral("stringValue"), value}}; }
QJsonObject stamp(qint64 seconds) {
  return {{QStringLiteral("timestampValue"), QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate)}};
}

// The image is made and encoded only on the first call, through a function-local static, so every
// customer with a photo carries the same text.
QString photo() {
  // Noise does not compress: 505 x 505 pixels make a PNG of about 765 kB, 1.02 MB in base64,
  // near the most a document of the database can hold (1 MiB).
  static const QString encoded = [] {
    QImage image(505, 505, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      // Each pixel takes a random value with its top byte forced to 0xFF, the fixed byte that
      // Format_RGB32 expects.
      for (int x = 0; x < image.width(); ++x) line[x] = 0xFF000000u | QRandomGenerator::global()->generate();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
  }();
  return encoded;
}

// With 8 first and 6 last names, n % 8 and n % 6 repeat their pairing every 24 customers, so only
// 24 distinct full names appear.
const QStringList kFirst{QStringLiteral("Noa"),  QStringLiteral("Omar"), QStringLiteral("שירה"), QStringLiteral("يوسف"),
                         QStringLiteral("Dana"), QStringLiteral("Eli"),  QStringLiteral("ليلى"), QStringLiteral("אבי")};
const QStringList kLast{QStringLiteral("Levi"), QStringLiteral("Haddad"),  QStringLiteral("כהן"),
                        QStringLiteral("نصار"), QStringLiteral("Mizrahi"), QStringLiteral("Khoury")};
const QStringList kCities{QStringLiteral("Haifa"), QStringLiteral("الناصرة"), QStringLiteral("תל אביב"),
                          QStringLiteral("Jerusalem"), QStringLiteral("עכו")};

// Every value follows from n except the three times, which are random: createdAt lies in
// [1600000000, 1700000000) seconds, updatedAt and lastLoginAt in [1700000000, 1750000000).
// Customers 0, 3, 6 and so on use the provider google.com, and customers 0, 17, 34 and so on get
// no lastLoginAt.
QJsonObject ordinary(int n, const QString& uid, bool withPhoto) {
  auto* random = QRandomGenerator::global();
  QJsonObject fields{
      {QStringLiteral("uid"), text(uid)},
      {QStringLiteral("name"), text(kFirst[n % kFirst.size()] + QLatin1Char(' ') + kLast[n % kLast.size()])},
      {QStringLiteral("email"), text(QStringLiteral("customer%1@example.com").arg(n))},
      {QStringLiteral("phone"), text(QStringLiteral("+972 5%1 %2").arg(n % 10).arg(1000000 + n))},
      {QStringLiteral("birthday"), text(QStringLiteral("19%1-0%2-1%3").arg(60 + n % 40).arg(1 + n % 9).arg(n % 10))},
      {QStringLiteral("country"), text(QStringLiteral("Israel"))},
      {QStringLiteral("city"), text(kCities[n % kCities.size()])},
      {QStringLiteral("address"), text(QStringLiteral("%1 Herzl Street").arg(1 + n % 200))},
      {QStringLiteral("photoUrl"), text(QString())},
      {QStringLiteral("photoData"), text(withPhoto ? photo() : QString())},
      {QStringLiteral("provider"), text(n % 3 == 0 ? QStringLiteral("google.com") : QStringLiteral("password"))},
      {QStringLiteral("createdAt"), stamp(1600000000 + random->bounded(100000000))},
      {QStringLiteral("updatedAt"), stamp(1700000000 + random->bounded(50000000))},
  };
  // Some customers never logged in since the field was introduced.
  if (n % 17 != 0) fields.insert(QStringLiteral("lastLoginAt"), stamp(1700000000 + random->bounded(50000000)));
  return fields;
}

QJsonObject bad(int n) {
  // Each field holds a kind an ordinary profile never uses for it: numbers, a boolean, an empty
  // map and a null where texts belong, and an integer or a non-time text where times belong.
  const QJsonObject wrongKinds{
      {QStringLiteral("name"), QJsonObject{{QStringLiteral("integerValue"), QString::number(n)}}},
      {QStringLiteral("phone"), QJsonObject{{QStringLiteral("booleanValue"), true}}},
      {QStringLiteral("email"), QJsonObject{{QStringLiteral("mapValue"), QJsonObject{}}}},
      {QStringLiteral("city"), QJsonObject{{QStringLiteral("doubleValue"), 1.5}}},
      {QStringLiteral("photoData"), QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}}},
      {QStringLiteral("provider"), QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("5")}}},
      {QStringLiteral("lastLoginAt"), text(QStringLiteral("not a time"))},
      {QStringLiteral("createdAt"), QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("99999999999999999")}}},
  };
  // Sizes in characters: a name of 200,000, an address of 20,000 lines (100,000), and a photoData
  // of 12,000 that is not base64.
  const QJsonObject huge{
      {QStringLiteral("name"), text(QString(200000, QLatin1Char('N')))},
      {QStringLiteral("address"), text(QStringLiteral("line\n").repeated(20000))},
      {QStringLiteral("photoData"), text(QStringLiteral("not base64!!").repeated(1000))},
      {QStringLiteral("lastLoginAt"), stamp(1600000000 + n)},
  };
  // n counts from 0 among the bad documents, so with BAD 20 there are 10 of each kind; neither
  // kind carries a uid field.
  return n % 2 == 0 ? wrongKinds : huge;
}

// Drives the whole run from the event loop: no method blocks, and the outcome reaches main only
// through the code passed to QCoreApplication::exit.
class Seeder : public QObject {
 public:
  Seeder(QString host, QString project, int count, int photos, int badOnes)
      : _host(std::move(host)), _project(std::move(project)), _count(count), _photos(photos), _bad(badOnes) {}

  void start() {
    _timer.start();
    for (int i = 0; i < kInFlight; ++i) next();
  }

 private:
  // Indices are handed out in increasing order and _started only grows, so each document is signed
  // in and written once.
  void next() {
    const int total = _count + _bad;
    if (_started >= total) return;
    const int n = _started++;
    signIn(n);
  }

  // Exchanges an unsigned Google ID token through signInWithIdp; the token travels inside the
  // form-encoded postBody, so it is percent-encoded first.
  void signIn(int n) {
    const QString token = orvessa::test::unsignedGoogleIdToken(QStringLiteral("bench-%1").arg(n),
                                                               QStringLiteral("customer%1@example.com").arg(n));
    const QJsonObject body{
        {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
        {QStringLiteral("postBody"), QStringLiteral("id_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                                         QStringLiteral("&providerId=google.com")},
        {QStringLiteral("returnSecureToken"), true}};
    QNetworkRequest request(QUrl(
        QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=bench").arg(_host)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, n] {
      // deleteLater deletes only once control returns to the event loop, so reading the reply
      // below is still valid.
      reply->deleteLater();
      const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
      const QString idToken = answer.value(QLatin1String("idToken")).toString();
      const QString uid = answer.value(QLatin1String("localId")).toString();
      // An empty idToken covers a network error and an error answer alike; either ends the run.
      if (idToken.isEmpty()) return fail(QStringLiteral("sign-in %1: %2").arg(n).arg(reply->errorString()));
      write(n, uid, idToken);
    });
  }

  // Sent with the customer's own ID token. Ordinary indices below _photos carry the photo; a bad
  // index n gets bad(n - _count), so with COUNT 10000 index 10003 becomes bad(3), a huge one.
  void write(int n, const QString& uid, const QString& idToken) {
    const QString name = QStringLiteral("projects/%1/databases/(default)/documents/users/%2").arg(_project, uid);
    const QJsonObject fields = n < _count ? ordinary(n, uid, n < _photos) : bad(n - _count);
    const QJsonObject body{
        {QStringLiteral("writes"),
         QJsonArray{QJsonObject{{QStringLiteral("update"),
                                 QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("fields"), fields}}}}}}};
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents:commit").arg(_host, _project)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + idToken.toLatin1());
    QNetworkReply* reply = _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, n] {
      reply->deleteLater();
      // Any status but 200, including none at all after a network error, ends the run with the
      // answer's body.
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        return fail(QStringLiteral("write %1: %2").arg(n).arg(QString::fromUtf8(reply->readAll())));
      }
      if (++_done % 1000 == 0) std::printf("seeded %d\n", _done);
      // _done counts only writes that succeeded, so reaching every document means the whole set is
      // stored.
      if (_done == _count + _bad) {
        std::printf("seeded %d documents in %.1f s\n", _done, _timer.elapsed() / 1000.0);
        QCoreApplication::exit(0);
        return;
      }
      next();
    });
  }

  void fail(const QString& why) {
    std::fprintf(stderr, "seeding failed: %s\n", qPrintable(why));
    QCoreApplication::exit(1);
  }

  QString _host;
  QString _project;
  int _count;
  int _photos;
  int _bad;
  int _started = 0;
  int _done = 0;
  QElapsedTimer _timer;
  QNetworkAccessManager _network;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: orvessa_bench_seed_users HOST PROJECT COUNT [PHOTOS] [BAD]\n");
    return 2;
  }
  // COUNT below 0 becomes 0; a missing PHOTOS or BAD reads as an empty string, which converts to
  // 0.
  Seeder seeder(args[1], args[2], std::max(0, args[3].toInt()), args.value(4).toInt(), args.value(5).toInt());
  // Without this check an empty run would wait in exec forever, since no write would ever call
  // exit.
  if (args[3].toInt() + args.value(5).toInt() <= 0) return 0;
  seeder.start();
  return app.exec();
}
