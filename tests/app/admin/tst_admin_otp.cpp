// The administrator test and the one-time codes, checked against published vectors and an
// independent implementation.

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include "app/admin.h"
#include "orvessa_settings.h"
#include "tavrel/services/cloud/cloud_auth.h"

using namespace orvessa;
using namespace orvessa::admin_detail;

namespace {

// "12345678901234567890", the shared key of the published SHA-1 vectors.
const QString kVectorSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

// Returns a Clock that reports `millis` on every read, so a code is computed for a chosen instant
// instead of the wall clock; callers pass seconds times 1000 because the Clock counts
// milliseconds.
Clock fixedClock(qint64 millis) {
  return [millis] { return millis; };
}

}  // namespace

class AdminOtpTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row pairs an instant in whole seconds with its six-digit code. The rows with leading
  // zeros check that a short code is padded to six digits, and the last row's seconds are too
  // large for 32 bits.
  void publishedCodes_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("code");
    QTest::addRow("59") << qint64(59) << QStringLiteral("287082");
    QTest::addRow("1111111109, leading zero") << qint64(1111111109) << QStringLiteral("081804");
    QTest::addRow("1111111111") << qint64(1111111111) << QStringLiteral("050471");
    QTest::addRow("1234567890, two leading zeros") << qint64(1234567890) << QStringLiteral("005924");
    QTest::addRow("2000000000") << qint64(2000000000) << QStringLiteral("279037");
    QTest::addRow("20000000000, past 32-bit steps") << qint64(20000000000) << QStringLiteral("353130");
  }
  // Codes change every 30 s, so the step is seconds / 30 plus the offset. Worked for 59 s: 59999
  // ms still gives step 1; offset 1 at 29 s gives 0 + 1 = 1; offset -2 at 119 s gives 3 - 2 = 1.
  // All four calls must therefore give the same code.
  void publishedCodes() {
    QFETCH(qint64, seconds);
    QFETCH(QString, code);
    // Ties the text secret to its raw key, so the codes below are known to be computed from that
    // key.
    QCOMPARE(b32encode(QByteArrayLiteral("12345678901234567890")), kVectorSecret);
    // Anywhere inside the step gives the step's code.
    QCOMPARE(totp(kVectorSecret, 0, fixedClock(seconds * 1000)), code);
    QCOMPARE(totp(kVectorSecret, 0, fixedClock(seconds * 1000 + 999)), code);
    // The offset moves by whole steps.
    QCOMPARE(totp(kVectorSecret, 1, fixedClock((seconds - 30) * 1000)), code);
    QCOMPARE(totp(kVectorSecret, -2, fixedClock((seconds + 60) * 1000)), code);
  }

  // Output carries no '=' padding and is ceil(8n / 5) characters for n bytes: "foo" is 24 bits and
  // gives 5 characters, "f" is 8 bits and gives 2.
  void encodeVectors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QByteArray() << QString();
    QTest::addRow("f") << QByteArrayLiteral("f") << QStringLiteral("MY");
    QTest::addRow("fo") << QByteArrayLiteral("fo") << QStringLiteral("MZXQ");
    QTest::addRow("foo") << QByteArrayLiteral("foo") << QStringLiteral("MZXW6");
    QTest::addRow("foob") << QByteArrayLiteral("foob") << QStringLiteral("MZXW6YQ");
    QTest::addRow("fooba") << QByteArrayLiteral("fooba") << QStringLiteral("MZXW6YTB");
    QTest::addRow("foobar") << QByteArrayLiteral("foobar") << QStringLiteral("MZXW6YTBOI");
    // Shows bytes are read as unsigned. The bits 11111111 00000000 10000000 split into 11111,
    // 11100, 00000, 01000 and 0000 padded to 00000, which gives '7', '4', 'A', 'I', 'A'.
    QTest::addRow("high bytes") << QByteArray("\xff\x00\x80", 3) << QStringLiteral("74AIA");
  }
  void encodeVectors() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(b32encode(bytes), text);
    QCOMPARE(b32decode(text), bytes);
  }

  // A fixed seed makes each run draw the same 300 arrays. (n * 8 + 4) / 5 is the rounded-up
  // character count, for example 3 bytes give 28 / 5 = 5.
  void roundTripOfRandomBytes() {
    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
      // bounded(41) yields 0 to 40, so empty arrays are among the cases.
      QByteArray bytes(random.bounded(41), Qt::Uninitialized);
      for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
      }
      const QString text = b32encode(bytes);
      QCOMPARE(text.size(), (bytes.size() * 8 + 4) / 5);
      QCOMPARE(b32decode(text), bytes);
    }
  }

  // Decoding folds case and skips every character outside the alphabet. Bits that do not fill a
  // whole byte are dropped: "MZXW6YTBOIA" is 11 × 5 = 55 bits, which gives 6 bytes with 7 bits
  // left over, and "M" alone is 5 bits, so no byte.
  void lenientDecode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("lower case") << QStringLiteral("mzxw6ytboi") << QByteArrayLiteral("foobar");
    QTest::addRow("groups with blanks") << QStringLiteral(" mzxw 6ytb\toi ") << QByteArrayLiteral("foobar");
    QTest::addRow("hyphens and padding") << QStringLiteral("MZXW-6YTB-OI======") << QByteArrayLiteral("foobar");
    QTest::addRow("0 1 8 9 skipped, not read as letters")
        << QStringLiteral("M0Z1X8W96YTBOI") << QByteArrayLiteral("foobar");
    QTest::addRow("no alphabet character") << QStringLiteral("0189 -=!?") << QByteArray();
    QTest::addRow("leftover bits dropped") << QStringLiteral("MZXW6YTBOIA") << QByteArrayLiteral("foobar");
    QTest::addRow("one character is no byte") << QStringLiteral("M") << QByteArray();
  }
  void lenientDecode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(b32decode(text), bytes);
  }

  // The secret is typed in lower case and in groups, yet it must give the same code at 1234567890
  // s as the clean constant does.
  void typedSecretGivesSameCode() {
    const Clock now = fixedClock(1234567890'000);
    QCOMPARE(totp(QStringLiteral("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), 0, now), QStringLiteral("005924"));
    // No key characters at all means an empty key, as for an empty secret.
    QCOMPARE(totp(QStringLiteral("0189"), 0, now), totp(QString(), 0, now));
  }

  // Sixteen characters of 5 bits each make 80 bits, which is the 10 bytes checked below. Two calls
  // that differ show the secret is not a fixed value.
  void newSecretShape() {
    const QString first = newSecret();
    const QString second = newSecret();
    for (const QString& secret : {first, second}) {
      QCOMPARE(secret.size(), 16);
      for (QChar c : secret) {
        QVERIFY2(kAlphabet.contains(c), qPrintable(secret));
      }
      QCOMPARE(b32decode(secret).size(), 10);
    }
    QVERIFY(first != second);
  }

  // clockReads counts clock reads, one for each offset tried. A match on the previous step stops
  // after 1 read, the current step after 2 and the next step after 3. No match costs all 3, and an
  // entry of the wrong shape costs 0.
  void totpOkWindow_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("clockReads");
    // At 59 s the current step is 1; the neighbours are steps 0 and 2.
    const Clock at59 = fixedClock(59'000);
    // Neighbouring codes come from totp itself, so only the current step's code is written out.
    auto stepCode = [&at59](qint64 offset) { return totp(kVectorSecret, offset, at59); };
    QTest::addRow("previous step") << stepCode(-1) << true << 1;
    QTest::addRow("current step") << QStringLiteral("287082") << true << 2;
    QTest::addRow("next step") << stepCode(1) << true << 3;
    QTest::addRow("two steps back") << stepCode(-2) << false << 3;
    QTest::addRow("two steps ahead") << stepCode(2) << false << 3;
    // Tab, space and the no-break space around the entry are trimmed before its length is checked.
    QTest::addRow("blanks around") << QStringLiteral(" \t287082\u00a0") << true << 2;
    QTest::addRow("other digits") << QStringLiteral("287083") << false << 3;
    QTest::addRow("six letters") << QStringLiteral("abcdef") << false << 3;
    QTest::addRow("five characters") << QStringLiteral("28708") << false << 0;
    QTest::addRow("seven characters") << QStringLiteral("2870820") << false << 0;
    QTest::addRow("blank inside") << QStringLiteral("287 082") << false << 0;
    QTest::addRow("empty") << QString() << false << 0;
  }
  // The counting clock reports 59 s on every read, which puts the current step at 1.
  void totpOkWindow() {
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    QFETCH(int, clockReads);
    int reads = 0;
    const Clock counting = [&reads] {
      ++reads;
      return qint64(59'000);
    };
    QCOMPARE(totpOk(kVectorSecret, entry, counting), accepted);
    // Offsets are tried -1, 0, +1 and stop at the first match; a wrong length computes nothing.
    QCOMPARE(reads, clockReads);
  }

  // Compares with the oathtool command: -b passes the secret as base32 and -N passes the instant
  // as @seconds.
  void sameCodeAsOathtool() {
    const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
    if (oathtool.isEmpty()) {
      // Skipping instead of failing lets machines without the tool still pass.
      QSKIP("oathtool is not installed");
    }
    const QString secret = newSecret();
    const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
    // The instants are the current one, one step later and a fixed one far from now.
    for (const qint64 seconds : {nowSeconds, nowSeconds + 30, qint64(1'900'000'015)}) {
      QProcess process;
      process.start(oathtool, {QStringLiteral("--totp"), QStringLiteral("-b"), secret, QStringLiteral("-N"),
                               QStringLiteral("@%1").arg(seconds)});
      QVERIFY(process.waitForFinished(30'000));
      QCOMPARE(process.exitCode(), 0);
      // Trimming removes the newline that ends the tool's output.
      const QString expected = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
      QCOMPARE(totp(secret, 0, fixedClock(seconds * 1000)), expected);
    }
  }

  // The admin address must match with letter case ignored and blanks removed from both ends,
  // including U+3000 and a newline. An extra character or a blank inside the address does not
  // match.
  void adminTest_data() {
    const QString admin = QString::fromUtf8(settings::kAdminEmail);
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("isAdmin");
    QTest::addRow("the address") << admin << true;
    QTest::addRow("other letter case") << admin.toUpper() << true;
    QTest::addRow("blanks around") << QStringLiteral(" \t") + admin + QStringLiteral("\u3000\n") << true;
    QTest::addRow("another address") << QStringLiteral("x") + admin << false;
    QTest::addRow("blank inside") << admin.left(1) + QStringLiteral(" ") + admin.mid(1) << false;
    QTest::addRow("no address") << QString() << false;
  }
  void adminTest() {
    QFETCH(QString, email);
    QFETCH(bool, isAdmin);
    tavrel::CloudUser user;
    user.uid = QStringLiteral("u1");
    user.email = email;
    QCOMPARE(isAdminUser(user), isAdmin);
  }

  // The label is the issuer prefix, an encoded ':' and then the address, percent-encoded. '@'
  // becomes %40, '+' becomes %2B, a space becomes %20 and ü becomes its UTF-8 bytes %C3%BC, while
  // ' ( ) ! ~ * _ stay as they are.
  void enrolmentUri_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("uri");
    QTest::addRow("plain address") << QStringLiteral("admin@orvessa.local")
                                   << QStringLiteral(
                                          "otpauth://totp/Orvessa%3Aadmin%40orvessa.local?secret=JBFHX9CSUMMI2IFV"
                                          "&issuer=Orvessa&algorithm=SHA1&digits=6&period=30");
    QTest::addRow("marks, plus, blank and non-ASCII")
        << QStringLiteral("o'brien+(tax)!~*_@b\u00fcro example.de")
        << QStringLiteral(
               "otpauth://totp/Orvessa%3Ao'brien%2B(tax)!~*_%40b%C3%BCro%20example.de"
               "?secret=JBFHX9CSUMMI2IFV&issuer=Orvessa&algorithm=SHA1&digits=6&period=30");
  }
  void enrolmentUri() {
    QFETCH(QString, email);
    QFETCH(QString, uri);
    QCOMPARE(otpauthFor(email, QStringLiteral("JBFHX9CSUMMI2IFV")), uri);
  }

  // otpauth(secret) must equal the general form filled in with the address from settings.
  void enrolmentUriCarriesAdminAddress() {
    const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");
    QCOMPARE(otpauth(secret), otpauthFor(QString::fromUtf8(settings::kAdminEmail), secret));
  }
};

// Runs the suite without a GUI application, since none of these calls draw.
QTEST_GUILESS_MAIN(AdminOtpTest)
#include "tst_admin_otp.moc"
